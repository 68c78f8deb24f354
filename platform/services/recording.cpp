/*
 * Writes each request as a line of text to a log and parks its callback, if it takes one, in a
 * queue for that kind of request. Nothing is answered until the test calls a finishing method,
 * which takes the oldest waiting callback and runs it with the outcome the test chose. Questions
 * that need an immediate answer return the values set in the public fields.
 */
#include "platform/services/recording.h"

namespace engine {

void RecordingAdvertising::showInterstitial(const std::string& placement) {
  requests.push_back("showInterstitial " + placement);
}
void RecordingAdvertising::showBanner() { requests.push_back("showBanner"); }
void RecordingAdvertising::hideBanner() { requests.push_back("hideBanner"); }
void RecordingAdvertising::showMediumRectangle() { requests.push_back("showMediumRectangle"); }
void RecordingAdvertising::hideMediumRectangle() { requests.push_back("hideMediumRectangle"); }
void RecordingAdvertising::destroyMediumRectangle() { requests.push_back("destroyMediumRectangle"); }
void RecordingAdvertising::showRewardedVideo(const std::string& placement, int sequence,
                                             std::function<void(bool)> done) {
  requests.push_back("showRewardedVideo " + placement + " " + std::to_string(sequence));
  // An empty callback is queued too, so the queue keeps one entry per video shown and answers stay
  // matched to requests.
  pendingRewards_.push_back(std::move(done));
}
void RecordingAdvertising::setConsent(bool given) {
  requests.push_back(std::string("setConsent ") + (given ? "true" : "false"));
}

bool RecordingAdvertising::finishRewardedVideo(bool completed) {
  if (pendingRewards_.empty()) return false;
  // The entry leaves the queue before its callback runs, so a callback that shows another video
  // appends to a consistent vector and the pending count no longer includes this one.
  auto done = std::move(pendingRewards_.front());
  pendingRewards_.erase(pendingRewards_.begin());
  if (done) done(completed);
  return true;
}

void RecordingConsent::requestConsentInfoUpdate(const std::string& appKey, ConsentListener listener) {
  requests.push_back("requestConsentInfoUpdate " + appKey);
  listeners_.push_back(std::move(listener));
}
bool RecordingConsent::shouldShowConsentDialog() const {
  // Asking is logged as well, which a const method can do because the log is mutable.
  requests.push_back("shouldShowConsentDialog");
  return dialogNeeded;
}
ConsentZone RecordingConsent::consentZone() const {
  requests.push_back("consentZone");
  return zone;
}
void RecordingConsent::buildForm(const ConsentFormOptions& options) {
  requests.push_back("buildForm " + options.privacyPolicyUrl);
}
void RecordingConsent::loadForm(std::function<void(bool)> loaded) {
  requests.push_back("loadForm");
  loads_.push_back(std::move(loaded));
}
void RecordingConsent::showForm(std::function<void(const ConsentStatus&)> closed) {
  requests.push_back("showForm");
  forms_.push_back(std::move(closed));
}
std::string RecordingConsent::privacyPolicyUrl() const {
  requests.push_back("privacyPolicyUrl");
  return policyUrl;
}

namespace {
// The vector must not be empty, since front() would then be undefined; each caller checks first.
template <class T>
T takeFirst(std::vector<T>& v) {
  T t = std::move(v.front());
  v.erase(v.begin());
  return t;
}
}  // namespace

bool RecordingConsent::deliverConsentInfo(const ConsentStatus& status) {
  if (listeners_.empty()) return false;
  auto l = takeFirst(listeners_);
  if (l.onUpdated) l.onUpdated(status);
  return true;
}
// Draws on the same queue as deliverConsentInfo, so a request gets one outcome: with two waiting,
// a delivery then a failure answers the first with onUpdated and the second with onFailed.
bool RecordingConsent::failConsentInfo(const std::string& error) {
  if (listeners_.empty()) return false;
  auto l = takeFirst(listeners_);
  if (l.onFailed) l.onFailed(error);
  return true;
}
bool RecordingConsent::finishLoadingForm(bool loaded) {
  if (loads_.empty()) return false;
  auto f = takeFirst(loads_);
  if (f) f(loaded);
  // True means a load was waiting, even if its callback was empty.
  return true;
}
bool RecordingConsent::closeForm(const ConsentStatus& status) {
  if (forms_.empty()) return false;
  auto f = takeFirst(forms_);
  if (f) f(status);
  return true;
}

}  // namespace engine
