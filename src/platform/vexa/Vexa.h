#pragma once
#include <cstdint>

// The native unpacker of update packages: zip, or tar (plain or gzip-compressed).
//
// TOOLUnCompress(src, destDir) reads the package twice. The first pass validates every entry
// before anything is written: only regular files and folders, relative paths in "/" form with
// no "..", "." (a leading "./" is allowed), empty segment, backslash, drive or absolute form, at
// most VexaGetMaxEntries() entries and VexaGetMaxTotalBytes() bytes in total. The second pass
// extracts into a staging folder beside destDir (destDir + ".vexa-staging"), then moves each
// file into destDir, replacing what is there, with a root file named "Update.ver" moved last so
// that a reader never sees the new version before the files it stands for. On failure nothing
// has been written below destDir, except when a move into place fails midway (-6).
//
// Returns the number of files written (0 or more), or a negative code:
extern "C" {
enum VexaResult {
    VEXA_ERR_ARGUMENT = -1,    // a null or empty path
    VEXA_ERR_OPEN = -2,        // not readable as zip or tar(.gz)
    VEXA_ERR_UNSAFE = -3,      // an entry that is not a plain file or folder, or an unsafe path
    VEXA_ERR_TOO_LARGE = -4,   // more entries or bytes than the limits allow
    VEXA_ERR_WRITE = -5,       // the staging folder could not be written
    VEXA_ERR_MOVE = -6,        // moving a file into place failed
    VEXA_ERR_CORRUPT = -7,     // the entry data did not read back (damaged archive)
};

int TOOLUnCompress(const char* strSrcFile, const char* strDestDire);

// Limits of one call; a value of 0 or less restores the default (100000 entries, 4 GiB).
void VexaSetLimits(int64_t nMaxEntries, int64_t nMaxTotalBytes);
int64_t VexaGetMaxEntries();
int64_t VexaGetMaxTotalBytes();
}
