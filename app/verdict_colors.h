#pragma once
// The colours of the verdict classes: a light background for each row, so that the text
// stays readable and a selected row still shows the selection colour.

#include <QColor>

#include <optional>

#include "verdict/verdict.h"

namespace zarvel {

// Nothing for rows without a verdict or with an unknown one: they keep the list's own colours.
[[nodiscard]] std::optional<QColor> VerdictBackground(VerdictClass verdictClass);

}  // namespace zarvel
