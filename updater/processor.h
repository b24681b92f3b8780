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
// Whether an identification request's reply of `replyBytes` tells that the request
// completed a write the boot loader held from a cut-off update: one byte (the write's
// acknowledgement), or, once the boot loader has been found, fewer than the 8 bytes.
bool FinishesHeldRequest(int replyBytes, bool bootLoaderFound);
// After a held request was finished: a configuration write may still want more of its
// groups (it acknowledges each one), so single identification requests go out, one at a
// time, until one is answered whole (the boot loader listens again) or the write's 24
// bytes could all have been given. Returns the last reply's byte count; the reply is in
// u.rxBuffer.
int IdentifyAfterHeldRequest(UpdateRun& u);
// Identifies the processor and keeps its row in u.identified; a reply that finishes a
// held request (FinishesHeldRequest) sets u.heldRequestFinished, says so and asks again
// (IdentifyAfterHeldRequest). Ends the program with the "Processor ID Failure" box when no complete
// reply came or the id is not accepted; after a held request the box says to keep the unit on.
Flow ReadTargetId(UpdateRun& u);

}  // namespace vorn::updater
