#include "player/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/crypto.h"
#include "engine/json.h"

namespace {

struct SaveFileHeader {
  std::string time;
  std::string player;
};
DH_RECORD(SaveFileHeader, time, player)

constexpr std::string_view kSumTag = "sha256 ";
// 32 bytes at two hex digits each. With the 7 characters of the tag and the line end, the closing
// line is 72 bytes, so the reader finds it by counting back from the end.
constexpr size_t kSumHexLength = 64;
// Far beyond any record (a record grown to 100,000 tables is a few MB): a bigger file is something
// else, and is not read into memory.
constexpr uintmax_t kMaxFileBytes = 64u << 20;

SaveFileRead Problem(SaveFileProblem problem, std::string why) {
  SaveFileRead read;
  read.problem = problem;
  read.why = std::move(why);
  return read;
}

SaveFileRead Damaged(std::string why) { return Problem(SaveFileProblem::Damaged, std::move(why)); }

// At most nine digits, so the std::stoi that follows cannot overflow: 999999999 still fits an int.
// Empty text, signs and spaces fail too.
bool AllDigits(std::string_view text) {
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string SaveFile::ToText() const {
  const SaveFileHeader header{engine::FormatDateTime(time), player};
  std::string text = kMagic;
  text += std::to_string(kFormat);
  text += '\n';
  text += engine::ToJsonText(header);
  text += '\n';
  // Written raw, with no escaping and no length. Line ends inside it do no harm, because the
  // reader finds its end from the closing line.
  text += record;
  text += '\n';
  const std::string sum = engine::Sha256Hex(text);
  text += kSumTag;
  text += sum;
  text += '\n';
  return text;
}

SaveFileRead ReadSaveFileText(std::string_view text) {
  const std::string_view magic = SaveFile::kMagic;
  if (text.substr(0, magic.size()) != magic) {
    // A file cut inside its first words was ours; anything else is not.
    if (!text.empty() && magic.substr(0, text.size()) == text) return Damaged("it is cut short");
    // Empty text ends here as well: an empty prefix matches the magic and would otherwise pass for
    // a cut file.
    return Problem(SaveFileProblem::NotOurs, "");
  }

  // The closing line first: nothing else is believed until it matches.
  if (text.size() < kSumTag.size() + kSumHexLength + 1 || text.back() != '\n') return Damaged("it is cut short");
  // Cannot wrap after the length check above. In a text of 200 bytes the closing line starts at
  // 200 - 7 - 64 - 1 = 128, and byte 127 must be a line end.
  const size_t sumLine = text.size() - kSumTag.size() - kSumHexLength - 1;
  if (sumLine == 0 || text[sumLine - 1] != '\n' || text.substr(sumLine, kSumTag.size()) != kSumTag)
    return Damaged("it is cut short or its last line is altered");
  const std::string_view body = text.substr(0, sumLine);
  if (engine::Sha256Hex(body) != text.substr(sumLine + kSumTag.size(), kSumHexLength))
    return Damaged("its checksum does not match: bytes were altered or lost");

  // Always found: the body ends in a line end and the magic holds none, so versionEnd is never
  // less than the magic's length.
  const size_t versionEnd = body.find('\n');
  const std::string_view version = body.substr(magic.size(), versionEnd - magic.size());
  if (!AllDigits(version)) return Damaged("its format version is not a number");
  const int format = std::stoi(std::string(version));
  if (format > SaveFile::kFormat) {
    SaveFileRead read = Problem(SaveFileProblem::Newer, "it was written in save format " + std::to_string(format) +
                                                            ", and this version of the game reads format " +
                                                            std::to_string(SaveFile::kFormat));
    read.format = format;
    return read;
  }
  // Only zero gets here, since AllDigits has refused a minus sign.
  if (format < 1) return Damaged("its format version is " + std::to_string(format));

  const size_t headerEnd = body.find('\n', versionEnd + 1);
  if (headerEnd == std::string_view::npos) return Damaged("it has no record");
  SaveFileHeader header;
  std::string error;
  if (!engine::ParseRecord(body.substr(versionEnd + 1, headerEnd - versionEnd - 1), header, &error))
    return Damaged("its header does not parse (" + error + ")");
  const auto time = engine::ParseDateTime(header.time);
  if (!time) return Damaged("its header has no time");

  SaveFileRead read;
  read.format = format;
  read.file.time = *time;
  read.file.player = std::move(header.player);
  // Everything up to the closing line's own line end: a record may hold any bytes.
  read.file.record = std::string(body.substr(headerEnd + 1, body.size() - headerEnd - 2));
  // Also catches a body that ends right after its header. The length above then wraps to a huge
  // number, but substr starts at the very end and gives nothing.
  if (read.file.record.empty()) return Damaged("its record is empty");
  return read;
}

SaveFileRead ReadSaveFile(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return Problem(SaveFileProblem::CannotRead, "it is a folder");
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return Problem(SaveFileProblem::CannotRead, ec.message());
  if (size > kMaxFileBytes) return Problem(SaveFileProblem::NotOurs, "");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // Tells whether the file opened. Streaming an empty file marks `text` as failed, not `in`, so it
  // goes on and is judged NotOurs.
  if (!in) return Problem(SaveFileProblem::CannotRead, std::strerror(errno));
  return ReadSaveFileText(text.str());
}

bool WriteSaveFile(const std::string& path, const SaveFile& file, std::string& error) {
  const std::string text = file.ToText();
  // A name nobody can guess, made by us alone (O_EXCL, mode 0600): a link planted beside the target
  // under a predictable name would otherwise be followed and its target overwritten.
  std::string temp = path + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Synced before the rename: after a crash the name holds the whole new file or the old one.
  const bool written = done == text.size() && ::fsync(fd) == 0;
  const int writeErrno = errno;
  ::close(fd);
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    error = std::strerror(written ? errno : writeErrno);
    ::unlink(temp.c_str());
    return false;
  }
  // And the folder, so that the name itself survives a power loss.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}
