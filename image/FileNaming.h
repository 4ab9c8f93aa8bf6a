#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The output page's values that name a sequential file.
struct SequentialNaming {
  int32_t CheckSeqStillFile = 0;
  std::string SeqStillFileDir;
  int32_t CheckStillFileSubDir = 0;
  std::string SeqStillFilePrefix;
  uint32_t SeqStillFileCount = 0;
  int32_t SeqStillFileType = 0;
};

// The counter runs from 0 to this and then starts again at 0.
inline constexpr uint32_t kMaxSequenceNumber = 999999;

// folder "/" [thousands "K" "/"] prefix number extension, the number in at least six digits and
// the thousands in at least three, ".bmp" for type 0 and ".jpg" for any other type. The folder is
// taken as it stands: one ending in "/" gives two in a row.
std::string ComposeSequentialPath(const SequentialNaming& naming);

// Makes sure that the folder exists, creating it with every missing parent, parents first.
// Returns 1 when the path names an existing file or folder at the end, 0 when a folder could not
// be created (folders made before the failure remain). The empty path is the root and exists.
int CreateDirectoryTree(const std::string& path);

enum class OutputFormat { Bmp, Jpeg, Refused };

// Picks the writer from the name's last four bytes, ".bmp" or ".jpg" in any letter case.
OutputFormat FormatForPath(std::string_view path);
