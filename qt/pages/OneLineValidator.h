#pragma once

#include <QValidator>

// An edit of a text that the settings file holds on one line of its own. What is pasted or
// dropped into it keeps only its first line, as a single-line edit of the platform takes a paste:
// a path copied with its line end comes in whole, and no line break ever gets into the value, so
// what the page works with is what the next run reads back.
class OneLineValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};
