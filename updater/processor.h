#pragma once
// The accepted processors and their identification through the boot loader.

#include <span>

#include "updater/updater.h"

namespace vorn::updater {

// Searched in order; the first row with the reported id wins.
std::span<const ProcessorRow> ProcessorTable();
const ProcessorRow* FindProcessor(uint16_t deviceId);

// Shown before the "Processor ID Failure" box when the unit answered neither the boot
// loader's probe nor the identification request.
constexpr const char* kNoBootLoaderAnswerHint =
    "No answer from the boot loader. If an update was cut off, switch the unit off and on, "
    "then press Update again.";
// Identifies the processor and keeps its row in u.identified. Ends the program with the
// "Processor ID Failure" box when no complete reply came or the id is not accepted.
Flow ReadTargetId(UpdateRun& u);

}  // namespace vorn::updater
