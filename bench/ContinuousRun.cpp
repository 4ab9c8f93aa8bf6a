// A continuous capture as the program runs it, for as long as asked, so that another process can
// watch its memory and processor time: the desktop of the X server that DISPLAY names, every
// second, into sequentially named JPEG files, through the real controller, engine, writer,
// preview pane, sound player and event-loop timers.
//
//   continuous_run FOLDER SECONDS
//
// Prints "first capture" once the first file is written, then at the end the number of files
// written; exits 1 when any capture failed.

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/EndProcess.h"
#include "base/HeapPolicy.h"
#include "bench/StandInPorts.h"
#include "capture/CCaptureWindow.h"
#include "capture/ScreenDevice.h"
#include "image/CapturedImage.h"
#include "ui/CPreviewPage.h"
#include "ui/CPreviewPane.h"
#include "ui/CaptureController.h"
#include "ui/ImageWriter.h"
#include "ui/QtSoundPlayer.h"
#include "ui/QtTimerHost.h"

namespace {

int Run(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: continuous_run FOLDER SECONDS\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication application(argc, argv);
  const std::string folder = argv[1];
  const int seconds = std::atoi(argv[2]);

  CCaptureWindow engine(CreateScreenDevice(), false);
  CPreviewPage page;
  CPreviewPane pane;
  ShowPreview(page, pane);

  FileImageWriter writer;
  QtSoundPlayer sounds;
  KeptMessages messages;
  PlainControls controls("");
  CapturedImage image;
  InputValues input;
  input.StillCapTarget = TargetDesktop;
  input.StillCapInterval = 1;
  OutputValues output;
  output.naming.CheckSeqStillFile = 1;
  output.naming.SeqStillFileDir = folder;
  output.naming.SeqStillFilePrefix = "shot";
  output.naming.SeqStillFileType = 1;  // JPEG
  output.JpegQuality = 75;

  CaptureController* running = nullptr;
  QtTimerHost timers([&running](int id) { running->OnCaptureTimer(id); });
  CaptureController controller({engine, image, writer, pane, sounds, messages, timers, controls},
                               input, output);
  running = &controller;
  controller.SetIdleButtons();
  controller.OnToggleContinuous();
  controller.OnStart();  // the first capture at once, then one a second
  // What the capture left to the event loop, its preview's paint and its shutter's start, belongs
  // to it too.
  QCoreApplication::processEvents();
  std::printf("first capture\n");
  std::fflush(stdout);

  QTimer::singleShot(seconds * 1000, &application, [&] {
    controller.StopAll();
    QCoreApplication::quit();
  });
  application.exec();
  std::printf("files %u\n", output.naming.SeqStillFileCount);
  if (messages.count() != 0) {
    std::fprintf(stderr, "%d failed captures, the last: %s\n", messages.count(),
                 messages.last().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  KeepLargeBlocksInTheHeap();  // as the program does
  EndProcess(Run(argc, argv));
}
