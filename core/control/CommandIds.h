/*
 * Numbers the toolbar's commands in one unbroken run from 32771.
 */
#pragma once

// The toolbar's commands.
enum CommandId {
  kCommandStart = 32771,
  kCommandStop = 32772,
  kCommandFileName = 32773,
  kCommandContinuous = 32774,
  kCommandTimer = 32775,
};
