#include "ui/qt/end_signals.h"

#include <QSocketNotifier>

namespace vorn {

EndSignals::EndSignals(std::function<void()> onSignal, std::atomic<bool>* stopRequested)
    : onSignal_(std::move(onSignal)),
      signals_(stopRequested, StopSignals::Inherited::kTakeIntAndTerm) {
  if (signals_.NotifyFd() < 0) return;
  notifier_ = new QSocketNotifier(signals_.NotifyFd(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    signals_.Drain();
    if (onSignal_) onSignal_();
  });
}

// The notifier goes before the pipe it watches is closed.
EndSignals::~EndSignals() { delete notifier_; }

}  // namespace vorn
