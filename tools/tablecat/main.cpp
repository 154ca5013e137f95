// tablecat decode CLASS FILE            prints the table file as its diagnostic JSON text
// tablecat encode CLASS [-o OUT] [IN]   writes the table file for the JSON text in IN (else standard
//                                       input) to OUT (else standard output)
// CLASS is the table class name ("ConfigSkills", "ConfigCSString", ...). Any failure: exit
// status 1 and one line on standard error.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "config/ConfigSerializer.h"
#include "config/ConfigTables.h"

namespace {

// Always returns 1, so a caller can report the problem and produce the exit status in one `return
// Fail(...)`.
int Fail(const std::string& strLine) {
    std::cerr << "tablecat: " << strLine << "\n";
    return 1;
}

int Usage() {
    return Fail("usage: tablecat decode CLASS FILE | tablecat encode CLASS [-o OUT] [FILE.json]");
}

const Config::TableType* FindOrNull(const std::string& strClass) { return Config::ConfigTables::Find(strClass); }

// The whole file is decoded into strJson before anything is printed, so a rejected file leaves
// standard output empty.
int Decode(const Config::TableType& type, const std::string& strFile) {
    std::ifstream in(strFile, std::ios::binary);
    if (!in) return Fail(strFile + ": cannot be read");
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Fail(strFile + ": cannot be read");
    std::string strJson;
    if (!type.pfnDecodeToJson(bytes, strJson))
        return Fail(strFile + ": not a valid " + std::string(type.strShortName) + " file (damaged or truncated)");
    std::cout << strJson << "\n";
    return std::cout.good() ? 0 : Fail("cannot write the output");
}

// An empty strIn selects standard input and an empty strOut selects standard output. Encoding
// finishes before the destination is touched, so rejected JSON never replaces an existing output
// file.
int Encode(const Config::TableType& type, const std::string& strOut, const std::string& strIn) {
    std::string strJson;
    if (strIn.empty()) {
        strJson.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(strIn, std::ios::binary);
        if (!in) return Fail(strIn + ": cannot be read");
        strJson.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return Fail(strIn + ": cannot be read");
    }
    std::vector<uint8_t> bytes;
    std::string strError;
    if (!type.pfnEncodeJson(strJson, bytes, strError)) return Fail(strError);
    if (!strOut.empty()) {
        if (!Config::ConfigSerializer::WriteFileAtomically(strOut, bytes, &strError)) return Fail(strError);
        return 0;
    }
    // Raw bytes with no trailing newline, unlike Decode, because an extra byte would become part
    // of the table file.
    std::cout.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Pushes out buffered bytes first, so that a failed write shows up in the good() test below.
    std::cout.flush();
    return std::cout.good() ? 0 : Fail("cannot write the output");
}

// The class is looked up before the command is checked, so an unknown class is reported even when
// the command is wrong too.
int Run(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string strCommand = argv[1];
    const Config::TableType* pType = FindOrNull(argv[2]);
    if (!pType) return Fail(std::string("unknown table class: ") + argv[2]);
    if (strCommand == "decode" && argc == 4) return Decode(*pType, argv[3]);
    // Also catches "decode" with the wrong number of arguments, which falls through from the line
    // above.
    if (strCommand != "encode") return Usage();
    std::string strOut;
    std::string strIn;
    // Options and input may come in either order. With `encode ConfigSkills -o a.bin b.json`, i=3
    // sees "-o" and takes a.bin from index 4, then i=5 stores b.json. A repeated or trailing "-o",
    // or a second input, ends in Usage.
    for (int i = 3; i < argc; ++i) {
        const std::string strArg = argv[i];
        if (strArg == "-o" && i + 1 < argc && strOut.empty()) {
            strOut = argv[++i];
        } else if (strIn.empty() && strArg != "-o") {
            strIn = strArg;
        } else {
            return Usage();
        }
    }
    return Encode(*pType, strOut, strIn);
}

}  // namespace

// Turns exceptions into the same one-line message and status 1 instead of letting them terminate
// the process.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        return Fail(e.what());
    } catch (...) {
        return Fail("unexpected failure");
    }
}
