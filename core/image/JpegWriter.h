#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "core/image/BitmapInfoHeader.h"
#include "core/image/OutputFile.h"
#include "core/image/PixelRows.h"

// Stores the picture as a baseline JFIF file at quality 0..100 (0 is taken as 1): YCbCr with
// chroma halved both ways and the library's standard tables, written whole before it takes its
// name as BMP files are. Returns 1 when the whole file was written and put in place; kNameTaken
// when a generated name is taken. Returns 0 when the quality is outside 0..100 or the header or
// path is missing, when the file cannot be created, or when the compression fails (a write error,
// a picture with no rows or columns or with another bit count, no memory); nothing is created or
// changed then. After a failed call of the system, errno says why.
int WriteJpegFile(const BitmapInfoHeader* header, const uint8_t* pixels, int quality,
                  const char* path, OutputName name = OutputName::Chosen,
                  std::optional<FileTime> replaceBefore = {});

// Stores rows as WriteJpegFile stores a picture of the same colours. With one strip the file has
// the same bytes. With more, the picture is cut into that many bands of whole 16-row blocks (fewer
// where it has fewer blocks), each compressed on a thread of its own and joined under one header
// by restart markers: the file decodes to exactly the same pixels, a few bytes a band larger. A
// picture so wide that one band's blocks overflow the restart interval is written as one.
// Returns as WriteJpegFile; 16-bit rows give 0.
int WriteJpegRows(const PixelRows& rows, int quality, int strips, const char* path,
                  OutputName name = OutputName::Chosen, std::optional<FileTime> replaceBefore = {});

// The rows of each band that WriteJpegRows cuts a picture into for strips bands, all but the last
// of that many; 0 where it writes the picture as one.
int JpegBandRows(int width, int height, int strips);

// The strips that pay for their threads on a picture of width x height with cores processors to
// run on: 1 for a small picture, at most 8.
int JpegStripsFor(int width, int height, int cores);

// A JPEG file as WriteJpegRows writes it in bands, each band compressed by one of a few threads
// of its own from the moment its rows are there, so that a caller that reads the picture band by
// band has the reading and the compression done side by side.
class JpegBandWriter {
 public:
  // A width x height picture in bands of bandRows rows, as JpegBandRows gives them, compressed
  // by up to workers threads.
  JpegBandWriter(int width, int height, int bandRows, int quality, int workers);
  JpegBandWriter(const JpegBandWriter&) = delete;
  JpegBandWriter& operator=(const JpegBandWriter&) = delete;
  ~JpegBandWriter();

  // Compresses the band whose top row is the picture's row first from rows, which hold that
  // band's rows alone and stay as they are until Write: by the next thread that is free, or with
  // here (or no thread to be had) on the caller's. A band that is not one of the picture's is
  // left out.
  void Compress(int first, const PixelRows& rows, bool here = false);
  // Waits for every band and writes the file, as WriteJpegRows; again under another name when a
  // generated one was taken. 0 when a band is missing or could not be compressed.
  int Write(const char* path, OutputName name, std::optional<FileTime> replaceBefore = {});

 private:
  struct Band {
    size_t index;
    PixelRows rows;
  };
  void Work();
  // Lets the threads compress what waits and end, and waits for them.
  void Finish();

  int width_, height_, bandRows_, quality_;
  std::vector<std::optional<std::vector<uint8_t>>> compressed_;  // one a band, by its thread
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Band> waiting_;  // under mutex_
  bool finishing_ = false;    // under mutex_
  bool joined_ = false;
  std::vector<std::vector<uint8_t>> bands_;
  std::vector<uint8_t> glue_;                            // the markers between the bands
  std::optional<std::vector<std::string_view>> pieces_;  // of the file, in order
  std::vector<std::jthread> threads_;
};
