#pragma once

#include <string>

#include "image/FileNaming.h"

class ContinuousCapture;
class MessagePresenter;

// Puts the next sequential path into fileName and advances the counter, wrapping after 999999
// with its notice (and, while continuous capture runs, stopping it and asking whether it stays
// stopped). Returns 0 after a message when no folder is set, leaving everything as it was;
// otherwise 1, also when sequential naming is off and nothing changes. The caller refreshes the
// page's controls after a 1.
int BuildSequentialPath(SequentialNaming& naming, std::string& fileName, MessagePresenter& messages,
                        ContinuousCapture& continuous);
