#pragma once
// The accepted processors and their identification through the boot loader.

#include <span>

#include "updater/updater.h"

namespace vorn::updater {

// Searched in order; the first row with the reported id wins.
std::span<const ProcessorRow> ProcessorTable();
const ProcessorRow* FindProcessor(uint16_t deviceId);

// Identifies the processor and keeps its row in u.identified. Ends the program with the
// "Processor ID Failure" box when no complete reply came or the id is not accepted.
Flow ReadTargetId(Updater& u);

}  // namespace vorn::updater
