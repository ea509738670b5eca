/*
 * Turns a list of entries into a zip file with libarchive, in list order, and stops at the first
 * entry that fails.
 */
#include "zip_writer.h"

#include <archive.h>
#include <archive_entry.h>

namespace testsupport {

bool write_zip(const std::string& native_path, const std::vector<ZipEntry>& entries) {
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    bool ok = archive_write_open_filename(writer, native_path.c_str()) == ARCHIVE_OK;
    for (const ZipEntry& e : entries) {
        if (!ok)
            break;
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        switch (e.kind) {
        case ZipEntry::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, e.executable ? 0755 : 0644);
            // The size belongs to the header, so it is set before the header is written, and the
            // data written below has exactly this length.
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.bytes.size()));
            break;
        case ZipEntry::Kind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case ZipEntry::Kind::SymbolicLink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.link_target.c_str());
            break;
        }
        ok = archive_write_header(writer, entry) == ARCHIVE_OK;
        // Folders, links and empty files are complete with their header.
        if (ok && e.kind == ZipEntry::Kind::File && !e.bytes.empty())
            ok = archive_write_data(writer, e.bytes.data(), e.bytes.size()) ==
                 static_cast<la_ssize_t>(e.bytes.size());
        archive_entry_free(entry);
    }
    // Closing writes the archive's central directory and can fail itself. It stands before && so
    // that it runs even after an entry has failed, while that earlier failure still makes the
    // result false.
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok;
}

} // namespace testsupport
