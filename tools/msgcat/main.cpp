// msgcat: battle message bodies to JSON and back.
//   msgcat decode ID < body.bin     prints the message as one line of JSON
//   msgcat encode ID < msg.json > body.bin
//   msgcat list                     the ids and message names
// Bad input: exit code 1 and one line on stderr.
#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "MessageJson.h"

namespace {

int Fail(const std::string& strWhy) {
    std::cerr << "msgcat: " << strWhy << "\n";
    return 1;
}

const Msgcat::CatalogueEntry* Find(const std::string& strId) {
    int nId = 0;
    try {
        size_t nUsed = 0;
        nId = std::stoi(strId, &nUsed);
        if (nUsed != strId.size()) return nullptr;
    } catch (...) {
        return nullptr;
    }
    for (const auto& e : Msgcat::Catalogue()) {
        if (e.nId == nId) return &e;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "list") {
        for (const auto& e : Msgcat::Catalogue()) std::cout << e.nId << " " << e.szName << "\n";
        return 0;
    }
    if (args.size() != 2 || (args[0] != "decode" && args[0] != "encode")) {
        return Fail("usage: msgcat decode ID < body.bin | msgcat encode ID < msg.json > body.bin | msgcat list");
    }
    const Msgcat::CatalogueEntry* pEntry = Find(args[1]);
    if (pEntry == nullptr) return Fail("no battle message with id " + args[1]);
    std::freopen(nullptr, "rb", stdin);
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    try {
        if (args[0] == "decode") {
            const std::vector<uint8_t> body(input.begin(), input.end());
            const Msgcat::Json j = pEntry->fnDecode(body);
            std::cout << j.dump(-1, ' ', false, Msgcat::Json::error_handler_t::replace) << "\n";
        } else {
            const Msgcat::Json j = Msgcat::Json::parse(input);
            const std::vector<uint8_t> body = pEntry->fnEncode(j);
            std::freopen(nullptr, "wb", stdout);
            std::fwrite(body.data(), 1, body.size(), stdout);
        }
    } catch (const std::exception& e) {
        return Fail(std::string(pEntry->szName) + ": " + e.what());
    }
    return 0;
}
