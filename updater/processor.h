#pragma once
// The accepted processors and their identification through the boot loader.

#include <span>

#include "updater/updater.h"

namespace vorn::updater {

// Searched in order; the first row with the reported id wins.
std::span<const ProcessorRow> ProcessorTable();
const ProcessorRow* FindProcessor(uint16_t deviceId);

// Shown before the "Processor ID Failure" box when the unit answered neither the boot
// loader's probe nor the identification request: nothing answers on the line. (A request
// a cut-off update left held was finished by the detection's filler; a power cycle is no
// step to name, as that filler may have completed one.)
constexpr const char* kNoUnitAnswerHint =
    "No answer from the unit: check that it is switched on and that its cable is plugged in";
// Whether an identification request's reply of `replyBytes` tells that the request
// completed a write the boot loader held from a cut-off update: one byte (the write's
// acknowledgement), or, once the boot loader has been found, fewer than the 8 bytes.
bool FinishesHeldRequest(int replyBytes, bool bootLoaderFound);
// After a request's bytes went into a write the boot loader held: filler for the rest
// of a configuration write, an identification request, and when that is not answered
// whole, filler for a page write and the identification again. Returns the last reply's
// byte count; the reply is in u.rxBuffer.
int FinishHeldRequest(UpdateRun& u);
// Identifies the processor and keeps its row in u.identified; a reply that finishes a
// held request (FinishesHeldRequest) sets u.heldRequestFinished, says so and asks again
// (FinishHeldRequest). Ends the program with the "Processor ID Failure" box when no complete
// reply came or the id is not accepted; after a held request the box says to keep the unit on.
Flow ReadTargetId(UpdateRun& u);

}  // namespace vorn::updater
