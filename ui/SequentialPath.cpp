/*
 * Composes the path from the current counter before advancing it, so the naming values hold the
 * next number; the wrap and its message boxes come after the path is set.
 */
#include "ui/SequentialPath.h"

#include "ui/ContinuousCapture.h"
#include "ui/MessagePresenter.h"
#include "ui/MessageTexts.h"

int BuildSequentialPath(SequentialNaming& naming, std::string& fileName, MessagePresenter& messages,
                        ContinuousCapture& continuous) {
  if (naming.CheckSeqStillFile == 0) return 1;
  if (naming.SeqStillFileDir.empty()) {
    messages.Show(MessageTexts::kNoCaptureFolder, MessageStyle::Exclamation);
    return 0;
  }
  fileName = ComposeSequentialPath(naming);
  ++naming.SeqStillFileCount;
  // At 999999 the path still uses that number; the increment gives 1000000, so the next starts
  // from 0.
  if (naming.SeqStillFileCount > kMaxSequenceNumber) {
    // The interval timer stops before the first box, so no tick runs while the boxes are open.
    if (continuous.IsContinuousToggleOn()) continuous.StopContinuous();
    messages.Show(MessageTexts::kCounterWrapped, MessageStyle::Exclamation);
    naming.SeqStillFileCount = 0;
    // Answering No restarts the timer; Yes leaves it stopped.
    if (continuous.IsContinuousToggleOn() &&
        messages.Show(MessageTexts::kStopContinuous, MessageStyle::Question) == MessageAnswer::No) {
      continuous.StartContinuous();
    }
  }
  return 1;
}
