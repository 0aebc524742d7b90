#pragma once
// `dumpling --export-save FILE` and `dumpling --import-save FILE [--force]`: the stored record in
// and out of a save file (player/save_file.h), on the data directory the caller has locked. They
// open the store and nothing else: no tables, no scene, no frame, no host, no server.
//
// An import reads the whole file through (checksum, format, cipher, record) before anything is
// replaced, refuses to go back in time over a newer stored record unless forced, and keeps the
// record it replaces as a backup. Both return the exit code: 0 done, 1 refused or failed.
#include <string>

int ExportSave(const std::string& dataDir, const std::string& file);
int ImportSave(const std::string& dataDir, const std::string& file, bool force);
