/*
 * Writes a list of items, in order, to a zip or gzip-compressed tar file through libarchive. The
 * first entry that fails ends the loop, but the archive is still closed and freed before false is
 * returned.
 */
#include "support/TestArchive.h"

#include <archive.h>
#include <archive_entry.h>

namespace TestSupport {

bool WriteArchive(const std::string& strFile, ArchiveFormat format, const std::vector<ArchiveItem>& lstItems) {
    archive* a = archive_write_new();
    if (format == ArchiveFormat::Zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    }
    if (archive_write_open_filename(a, strFile.c_str()) != ARCHIVE_OK) {
        archive_write_free(a);
        return false;
    }
    bool bOk = true;
    for (const ArchiveItem& item : lstItems) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, item.strPath.c_str());
        switch (item.kind) {
            case ArchiveItem::File:
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_perm(e, 0644);
                // The size goes into the header, so it must be set before the header is written.
                archive_entry_set_size(e, static_cast<la_int64_t>(item.strData.size()));
                break;
            case ArchiveItem::Dir:
                archive_entry_set_filetype(e, AE_IFDIR);
                archive_entry_set_perm(e, 0755);
                break;
            case ArchiveItem::Symlink:
                archive_entry_set_filetype(e, AE_IFLNK);
                archive_entry_set_perm(e, 0777);
                archive_entry_set_symlink(e, item.strLink.c_str());
                break;
            case ArchiveItem::Hardlink:
                // A hard link keeps the regular file type; the link target set below makes it a
                // link. It carries no data of its own.
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_perm(e, 0644);
                archive_entry_set_hardlink(e, item.strLink.c_str());
                break;
        }
        if (archive_write_header(a, e) != ARCHIVE_OK) bOk = false;
        // An empty file is complete with its header. A short write counts as a failure.
        if (bOk && item.kind == ArchiveItem::File && !item.strData.empty())
            bOk = archive_write_data(a, item.strData.data(), item.strData.size()) == static_cast<la_ssize_t>(item.strData.size());
        archive_entry_free(e);
        if (!bOk) break;
    }
    // Closing writes the end of the archive, such as the zip directory, so an error can first show
    // here.
    if (archive_write_close(a) != ARCHIVE_OK) bOk = false;
    archive_write_free(a);
    return bOk;
}

}  // namespace TestSupport
