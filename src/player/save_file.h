#pragma once
// A save file: the stored player record exactly as the store holds it (enciphered), behind a small
// header. Exports, imports and the daily backups are all save files, so any backup can be imported
// as it is. One item a line:
//
//   DumplingHouse save 1                                  the game, and the format version
//   {"time":"2026-12-24 10:00:00","player":"123456789"}   when the file was written, whose record
//   <the enciphered record>
//   sha256 <hex of every byte above, line ends included>
//
// The last line closes every format, present and future: a file is checked against it before its
// version is believed, so one flipped digit reads as damage, never as "from a newer version".
#include <optional>
#include <string>
#include <string_view>

#include "engine/clock.h"

struct SaveFile {
  // The format this build writes and the newest it reads.
  static constexpr int kFormat = 1;
  static constexpr const char* kMagic = "DumplingHouse save ";

  engine::DateTime time;  // when the file was written
  std::string player;     // the record's display id; empty when the record could not be read
  std::string record;     // as stored: enciphered

  std::string ToText() const;
};

enum class SaveFileProblem {
  None,
  CannotRead,  // no such file, a folder, no permission
  NotOurs,  // not a save file of this game
  Damaged,  // ours, but cut, altered or malformed
  Newer,    // ours, intact, in a format newer than this build reads
};

struct SaveFileRead {
  SaveFileProblem problem = SaveFileProblem::None;
  std::string why;  // what was wrong, for the player (nothing more for NotOurs)
  int format = 0;   // the version the file names (Newer)
  SaveFile file;
  bool Ok() const { return problem == SaveFileProblem::None; }
};

SaveFileRead ReadSaveFileText(std::string_view text);
SaveFileRead ReadSaveFile(const std::string& path);

// Writes `file` to `path` whole or not at all (a temporary beside it, synced, then renamed over),
// readable by the owner only. False with the reason in `error`.
bool WriteSaveFile(const std::string& path, const SaveFile& file, std::string& error);
