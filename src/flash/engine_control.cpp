/*
 * Implements the Flash control over the engine's player. The host activates it into a windowless
 * site. LoadMovie fetches a movie's bytes through the site's bind host, or through a pull stream
 * when the host leaves the name to the control, then parses the movie and hands it to the player.
 * The view's Draw and DrawVectors have the player draw the current frame. Property puts either
 * steer the player (frame, scale mode) or are only stored to be read back; failures record a
 * description that Invoke and GetErrorDescription report, and a successful load clears it.
 */
#include "flash/engine_control.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "engine/player.h"
#include "flash/binding_names.h"
#include "platform/binding.h"
#include "platform/url_loader.h"
#include "platform/utf16.h"
#include "swf/movie_body.h"

namespace flash {
namespace {

using platform::DISP_E_MEMBERNOTFOUND;
using platform::DISP_E_TYPEMISMATCH;
using platform::E_FAIL;
using platform::E_INVALIDARG;
using platform::E_NOTIMPL;
using platform::HRESULT;
using platform::S_OK;
using platform::Variant;
using platform::VariantType;

// Major version 10 sits in the high 16 bits and the low 16 bits stay zero, as FlashVersion's
// contract reads it.
constexpr std::int32_t kVersion10 = 10 << 16;
// Preferred size before a movie says otherwise: 320 × 240 pixels in HIMETRIC.
constexpr platform::SizeHimetric kDefaultExtent = {8467, 6350};
constexpr std::int32_t kReadyStateComplete = 4;
// The largest movie file the control accepts: the largest movie body the
// engine reads, with its head (bigger files are refused, not read into
// memory; a compressed body is not larger than what it expands to).
constexpr std::int64_t kMaxMovieFileBytes = static_cast<std::int64_t>(swf::kMaxMovieBytes + swf::kFileHeadSize);

// The folder of a movie the control was given by a local name (a path or
// a file: URL, behind the prefix the player routes local names with), where
// its scripts may load other movies from; empty for any other name
// (streams, resources, other schemes), whose scripts load nothing.
std::filesystem::path LocalMovieFolder(const std::u16string& url) {
  std::string name = platform::Utf16ToUtf8(url);
  // The route prefix is stripped only when the name starts with it, so a plain path or file: URL
  // passes through unchanged.
  if (name.compare(0, RoutePrefix.size(), RoutePrefix) == 0) name.erase(0, RoutePrefix.size());
  const std::string path = platform::LocalPathOfUrl(name);
  std::error_code error;
  // The error_code overloads keep a missing or unreadable path from throwing; a folder, a missing
  // file or any failure yields an empty result.
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return {};
  // absolute resolves a relative name against the current working directory; on error it yields an
  // empty path, whose parent is empty too.
  return std::filesystem::absolute(path, error).parent_path();
}

// Receives a movie's bytes from whoever serves them.
class MovieDataCallback : public platform::BindStatusCallback {
 public:
  HRESULT OnStartBinding(std::uint32_t, platform::Unknown*) override { return S_OK; }
  HRESULT OnProgress(std::uint32_t, std::uint32_t, std::uint32_t, const std::u16string&) override { return S_OK; }
  HRESULT OnDataAvailable(std::uint32_t, std::uint32_t, const void*, const platform::StorageMedium& medium) override {
    if (medium.kind != platform::StorageKind::kStream || !medium.stream) return E_INVALIDARG;
    // The size is checked before any allocation, so a stream above kMaxMovieFileBytes is never
    // read into memory; tooLarge lets FetchMovie name that reason.
    if (medium.stream->Size() > kMaxMovieFileBytes) {
      tooLarge = true;
      return E_FAIL;
    }
    // The stream stays the server's: read from its current position.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(medium.stream->Size() - medium.stream->Position()));
    const std::size_t got = medium.stream->Read(chunk.data(), chunk.size());
    // Only the bytes the read actually returned are appended, so a short read drops the unfilled
    // tail of chunk; successive calls append in arrival order.
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    return S_OK;
  }
  HRESULT OnStopBinding(HRESULT result, const std::u16string&) override {
    // FetchMovie needs both flags: a binding that returns without calling this counts as failed.
    stopped = true;
    ok = platform::Succeeded(result);
    return S_OK;
  }

  std::vector<std::uint8_t> bytes;
  bool stopped = false;
  bool ok = false;
  bool tooLarge = false;
};

// One object serves every interface the host asks for: DoVerb hands itself as all four in-place
// objects, so the site's in-place, windowless, active and view calls all reach these methods.
class EngineFlashControl : public FlashControl,
                           public MovieDiagnostics,
                           public FrameTextSource,
                           public DisplayChanges,
                           public OpaqueDrawing,
                           public VectorFrameDrawing,
                           public platform::WindowlessInPlaceObject,
                           public platform::InPlaceActiveObject,
                           public platform::ViewObject {
 public:
  // --- OLE object ---
  HRESULT SetClientSite(platform::OleClientSite* site) override {
    // The site is held as a raw pointer, and FetchMovie later queries it for a bind host.
    site_ = site;
    return S_OK;
  }
  HRESULT GetClientSite(platform::OleClientSite** site) override {
    *site = site_;
    return S_OK;
  }
  HRESULT GetMiscStatus(std::uint32_t, std::uint32_t* status) override {
    *status = platform::kMiscStatusSetClientSiteFirst;
    return S_OK;
  }
  HRESULT GetExtent(std::uint32_t, platform::SizeHimetric* size) override {
    *size = extent_;
    return S_OK;
  }
  HRESULT SetExtent(std::uint32_t, const platform::SizeHimetric& size) override {
    extent_ = size;
    return S_OK;
  }
  HRESULT DoVerb(int verb, platform::OleClientSite* site, const platform::Rect& position) override {
    if (verb != platform::kVerbInPlaceActivate) return E_NOTIMPL;
    // A site passed to DoVerb takes precedence over the one from SetClientSite; a site that is not
    // windowless-capable casts to null and fails below.
    auto* inPlaceSite = dynamic_cast<platform::InPlaceSiteWindowless*>(site != nullptr ? site : site_);
    // There are no windows to draw in: only a windowless site can host us.
    if (inPlaceSite == nullptr || inPlaceSite->CanInPlaceActivate() != S_OK ||
        inPlaceSite->CanWindowlessActivate() != S_OK)
      return E_FAIL;
    // Position and clip both start as the activation rectangle until SetObjectRects sets them
    // apart.
    position_ = clip_ = position;
    bool noRedraw = false;
    const platform::InPlaceObjects objects{this, this, this, this};
    if (platform::Failed(inPlaceSite->OnInPlaceActivateEx(objects, &noRedraw, 0))) return E_FAIL;
    // activeSite_ is set only after the site accepted activation, so a failed activation leaves
    // InPlaceDeactivate with nothing to do.
    activeSite_ = inPlaceSite;
    return S_OK;
  }
  // The save flag is ignored; closing only leaves in-place activation.
  HRESULT Close(bool) override { return InPlaceDeactivate(); }

  // --- persistence and control ---
  HRESULT InitNew() override { return S_OK; }
  HRESULT Load(platform::Stream*) override { return E_NOTIMPL; }
  HRESULT OnAmbientPropertyChange(std::int32_t) override { return S_OK; }
  HRESULT FreezeEvents(bool freeze) override {
    // While events are frozen, Fire drops events instead of queueing them, so events raised during
    // a freeze are never delivered.
    eventsFrozen_ = freeze;
    return S_OK;
  }

  // --- connections ---
  HRESULT AdviseEvents(platform::EventSink* sink, std::uint32_t* cookie) override {
    // There is one sink at a time: a second Advise replaces the first and gets the same cookie 1,
    // the only cookie Unadvise accepts.
    events_ = sink;
    *cookie = 1;
    return S_OK;
  }
  HRESULT UnadviseEvents(std::uint32_t cookie) override {
    if (cookie != 1) return E_INVALIDARG;
    events_ = nullptr;
    return S_OK;
  }
  HRESULT AdvisePropertyNotify(platform::PropertyNotifySink* sink, std::uint32_t* cookie) override {
    notify_ = sink;
    *cookie = 1;
    return S_OK;
  }
  HRESULT UnadvisePropertyNotify(std::uint32_t cookie) override {
    if (cookie != 1) return E_INVALIDARG;
    notify_ = nullptr;
    return S_OK;
  }

  // --- dispatch ---
  HRESULT Invoke(std::int32_t dispId, DispatchCall call, const Variant* value, Variant* result,
                 ExceptionInfo* exception) override {
    // Gets return GetProperty's status directly and never fill exception. Puts copy the
    // description Fail just stored, and only a successful put tells the property-change sink the
    // dispatch id.
    if (call == DispatchCall::kPropertyGet) {
      if (result == nullptr) return platform::E_POINTER;
      return GetProperty(dispId, *result);
    }
    if (value == nullptr) return platform::E_POINTER;
    const HRESULT status = PutProperty(dispId, *value);
    if (platform::Failed(status) && exception != nullptr) exception->description = errorDescription_;
    if (platform::Succeeded(status) && notify_ != nullptr) notify_->OnChanged(dispId);
    return status;
  }

  // --- Flash interface ---
  HRESULT FlashVersion(std::int32_t* version) override {
    *version = kVersion10;
    return S_OK;
  }
  HRESULT LoadMovie(std::int32_t layer, const std::u16string& url) override;
  std::vector<std::string> MovieWarnings() const override {
    const auto movie = player_.MainMovie();
    if (!movie) return {};
    // What reading found, then what drawing met, then the frames drawn
    // over their drawing budget.
    std::vector<std::string> warnings = movie->Warnings();
    const std::vector<std::string>& drawing = player_.Warnings();
    warnings.insert(warnings.end(), drawing.begin(), drawing.end());
    // drawWarnings_ is keyed by frame, so these come in ascending frame order, one per frame.
    for (const auto& [frame, warning] : drawWarnings_) warnings.push_back(warning);
    return warnings;
  }
  std::string MovieTitle() const override {
    const auto movie = player_.MainMovie();
    return movie ? movie->Title() : std::string();
  }
  engine::FrameText LastFrameText() const override { return lastText_; }
  void GatherFrameText(bool gather) override { gatherText_ = gather; }
  std::vector<std::string> ScriptWarnings() const override { return scriptWarnings_; }
  std::vector<std::string> ScriptTraces() const override { return scriptTraces_; }
  // Adding settingsChanges_ makes a scale-mode or bounds change alter the number even when the
  // player's own generation stays put; for example, player generation 7 with 2 settings changes
  // reads 9.
  std::uint64_t DisplayGeneration() const override { return player_.DisplayGeneration() + settingsChanges_; }
  // The player paints the stage colour over the whole rectangle before
  // anything else, once it has a movie.
  bool PaintsWholeBounds() const override { return player_.HasMovie(); }
  HRESULT SetVariable(const std::u16string& name, const std::u16string& value) override {
    // A later value replaces an earlier one of the same name.
    variables_[name] = value;
    return S_OK;
  }
  HRESULT GetErrorDescription(std::u16string* description) override {
    *description = errorDescription_;
    return S_OK;
  }

  // --- in place ---
  HRESULT InPlaceDeactivate() override {
    if (activeSite_ != nullptr) {
      platform::InPlaceSiteWindowless* site = activeSite_;
      // activeSite_ is cleared before the site is told, so a site calling back into Close or
      // InPlaceDeactivate finds the control inactive and is not notified twice.
      activeSite_ = nullptr;
      site->OnInPlaceDeactivate();
    }
    return S_OK;
  }
  HRESULT UIDeactivate() override { return S_OK; }
  HRESULT SetObjectRects(const platform::Rect& position, const platform::Rect& clip) override {
    // Every call counts as a change, even one with the same rectangles, because equal generations
    // must mean equal pixels.
    ++settingsChanges_;
    position_ = position;
    clip_ = clip;
    return S_OK;
  }
  HRESULT OnWindowMessage(std::uint32_t, std::uintptr_t, std::intptr_t, std::intptr_t* result) override {
    // No window message is handled; each is answered with result 0 and S_OK.
    if (result != nullptr) *result = 0;
    return S_OK;
  }
  HRESULT OnFrameWindowActivate(bool) override { return S_OK; }
  HRESULT OnDocWindowActivate(bool) override { return S_OK; }

  // --- view ---
  HRESULT Draw(std::uint32_t aspect, std::int32_t, void*, void*, cairo_t*, cairo_t* dc, const platform::Rect* bounds,
               const platform::Rect*, const platform::ContinueCallback&) override {
    if (aspect != platform::kAspectContent || dc == nullptr || bounds == nullptr) return E_INVALIDARG;
    // Text is gathered only while gatherText_ holds; otherwise lastText_ ends empty, because
    // DrawFrame clears it first.
    DrawFrame(dc, *bounds, gatherText_ ? &lastText_ : nullptr);
    return S_OK;
  }

  // --- vector drawing ---
  HRESULT DrawVectors(cairo_t* cr, const platform::Rect& bounds, double islandScale) override {
    // !(islandScale > 0) also refuses NaN, which a plain <= 0 test would let through.
    if (cr == nullptr || !(islandScale > 0)) return E_INVALIDARG;
    player_.SetDrawTarget({engine::DrawTarget::Kind::kVectors, islandScale});
    // Vector drawing never gathers text, so after it LastFrameText stays empty until the next view
    // Draw.
    DrawFrame(cr, bounds, nullptr);
    // The view's Draw keeps drawing pixels.
    player_.SetDrawTarget({});
    return S_OK;
  }

 private:
  // Draws the current frame into `bounds` of cr, keeping its text in
  // `text` when given (else no text is kept), and remembers a frame drawn
  // over its budget.
  void DrawFrame(cairo_t* cr, const platform::Rect& bounds, engine::FrameText* text) {
    // The text is cleared even when nothing is drawn, so no movie or an empty rectangle leaves no
    // text from an earlier frame.
    lastText_ = engine::FrameText();
    if (!player_.HasMovie() || bounds.Width() <= 0 || bounds.Height() <= 0) return;
    // The stored scale mode is cast to the engine's enum; PutProperty keeps it between 0 and
    // kNoScale.
    const engine::DrawReport report = player_.Draw(cr, bounds.left, bounds.top, bounds.Width(), bounds.Height(),
                                                   static_cast<engine::ScaleMode>(scaleMode_), text);
    // Frames are counted from 1 here, as the conversion's frame ranges and
    // pages count them; a frame drawn twice is reported once.
    const int frame = player_.CurrentFrame() + 1;
    // emplace leaves an existing frame's first warning in place.
    if (report.OverBudget()) drawWarnings_.emplace(frame, engine::DescribeOverBudget(frame, report));
  }

  // Stores the description as UTF-16 and passes the status through; the description lasts until
  // the next failure or a successful load.
  HRESULT Fail(HRESULT status, const std::string& description) {
    errorDescription_ = platform::Utf8ToUtf16(description);
    return status;
  }
  HRESULT FetchMovie(const std::u16string& url, std::vector<std::uint8_t>& bytes);
  HRESULT PutProperty(std::int32_t dispId, const Variant& value);
  HRESULT GetProperty(std::int32_t dispId, Variant& result);
  void Fire(std::int32_t dispId, std::vector<Variant> args) {
    // Events go only to the one advised sink and are dropped while frozen or when no sink is
    // advised.
    if (events_ != nullptr && !eventsFrozen_) events_->Invoke(dispId, args);
  }

  platform::OleClientSite* site_ = nullptr;
  platform::InPlaceSiteWindowless* activeSite_ = nullptr;
  platform::EventSink* events_ = nullptr;
  platform::PropertyNotifySink* notify_ = nullptr;
  bool eventsFrozen_ = false;
  platform::SizeHimetric extent_ = kDefaultExtent;
  platform::Rect position_, clip_;
  // Keeps what the scripts reported while the player stepped.
  void CollectScriptReports() {
    // Reports are appended in the order the player gives them; the lists grow until a layer-0 load
    // clears them.
    for (std::string& w : player_.TakeScriptWarnings()) scriptWarnings_.push_back(std::move(w));
    for (std::string& t : player_.TakeScriptTraces()) scriptTraces_.push_back(std::move(t));
  }

  engine::Player player_;
  engine::FrameText lastText_;  // of the last drawing
  bool gatherText_ = true;
  std::vector<std::string> scriptWarnings_, scriptTraces_;  // of the main movie
  std::map<int, std::string> drawWarnings_;  // frames drawn over their drawing budget
  // Held as an int so it compares directly with the dispatch number; it starts at show-all.
  int scaleMode_ = static_cast<int>(engine::ScaleMode::kShowAll);
  // Changes of what shapes the drawing besides the movie (scale mode, bounds).
  std::uint64_t settingsChanges_ = 0;
  std::map<std::int32_t, Variant> stored_;  // properties kept without effect on drawing
  std::map<std::u16string, std::u16string> variables_;
  std::u16string errorDescription_;
};

HRESULT EngineFlashControl::FetchMovie(const std::u16string& url, std::vector<std::uint8_t>& bytes) {
  // The callback is registered in the bind context, so whichever path binds the URL, the host's
  // moniker or the pull stream, delivers bytes into this one callback.
  auto callback = std::make_shared<MovieDataCallback>();
  platform::BindContext context;
  context.RegisterObjectParam(platform::kBindStatusCallbackHolder, callback);

  platform::BindHost* host = nullptr;
  // A site with no service provider, or whose QueryService fails, leaves host null and status
  // E_NOTIMPL, which selects the pull stream below.
  if (auto* provider = dynamic_cast<platform::ServiceProvider*>(site_)) {
    platform::Unknown* object = nullptr;
    if (provider->QueryService(platform::InterfaceId::kBindHost, platform::InterfaceId::kBindHost, &object) == S_OK)
      host = dynamic_cast<platform::BindHost*>(object);
  }
  HRESULT status = E_NOTIMPL;
  platform::Moniker* moniker = nullptr;
  // A host answering E_NOTIMPL also falls back to the pull stream; any other failure, or S_OK
  // without a moniker, fails the fetch because the callback never stops.
  if (host != nullptr) status = host->CreateMoniker(url, &context, &moniker, 0);
  if (status == S_OK && moniker != nullptr) {
    std::shared_ptr<platform::Unknown> object;
    // The bytes arrive through the callback registered in context, not through object.
    status = moniker->BindToStorage(&context, nullptr, platform::InterfaceId::kStream, &object);
  } else if (status == E_NOTIMPL) {
    // The host leaves this name to us.
    status = platform::UrlOpenPullStream(nullptr, platform::Utf16ToUtf8(url), 0, callback.get());
  }
  // tooLarge is tested first so an oversized movie is reported as such, even though the binding
  // also failed.
  if (callback->tooLarge) return Fail(E_FAIL, "the movie is larger than the player accepts");
  // Success needs three things: the binding call succeeded, OnStopBinding ran, and the result it
  // was given succeeded.
  if (platform::Failed(status) || !callback->stopped || !callback->ok)
    return Fail(E_FAIL, "its data could not be found or read");
  bytes = std::move(callback->bytes);
  return S_OK;
}

HRESULT EngineFlashControl::LoadMovie(std::int32_t layer, const std::u16string& url) {
  // The checks run as layer, site, fetch, then parse, and each failure returns before the player
  // or any report changes.
  if (layer < 0) return Fail(E_INVALIDARG, "the layer must not be negative");
  if (site_ == nullptr) return Fail(platform::E_UNEXPECTED, "the control has no client site");
  std::vector<std::uint8_t> bytes;
  const HRESULT status = FetchMovie(url, bytes);
  if (platform::Failed(status)) return status;
  std::shared_ptr<const engine::Movie> movie;
  try {
    // Parsing into a local first means a movie that fails to read leaves the loaded movie, its
    // reports and the folder as they were.
    movie = engine::Movie::Parse(bytes);
  } catch (const std::exception& error) {
    return Fail(E_FAIL, std::string("it is not a movie the player can read: ") + error.what());
  }
  // Only a main-movie load (layer 0) resets the script reports and sets the movie folder, before
  // the movie is handed to the player.
  if (layer == 0) {
    scriptWarnings_.clear();
    scriptTraces_.clear();
    player_.SetMovieFolder(LocalMovieFolder(url));
  }
  player_.LoadMovie(layer, std::move(movie));
  // Loads into other layers keep both the draw warnings and the script reports of the main movie.
  if (layer == 0) drawWarnings_.clear();
  // A freshly loaded main movie shows its first frame, as a player does.
  if (layer == 0) player_.GotoFrame(0);
  // Gathers what the scripts reported while loading and while going to the first frame.
  CollectScriptReports();
  // The load succeeded, so the last error is dropped; progress then ready-state fire in that
  // order, unless events are frozen.
  errorDescription_.clear();
  Fire(kDispOnProgress, {Variant::Int(100)});
  Fire(kDispReadyStateChange, {Variant::Int(kReadyStateComplete)});
  return S_OK;
}

HRESULT EngineFlashControl::PutProperty(std::int32_t dispId, const Variant& value) {
  const bool isNumber = value.type == VariantType::kInt32 || value.type == VariantType::kBool;
  const bool isText = value.type == VariantType::kString;
  // number is read from boolValue for a bool and from intValue otherwise; each case uses it only
  // after isNumber has held.
  const std::int32_t number = value.type == VariantType::kBool ? value.boolValue : value.intValue;
  switch (dispId) {
    case kDispFrameNum:
      if (!isNumber) return Fail(DISP_E_TYPEMISMATCH, "FrameNum takes an integer");
      // Negative frames are refused. A frame past the end is passed to the player unchanged, and
      // without a movie the put succeeds but nothing moves.
      if (number < 0) return Fail(E_INVALIDARG, "frame " + std::to_string(number) + " does not exist");
      if (player_.HasMovie()) player_.GotoFrame(number);
      CollectScriptReports();
      return S_OK;
    case kDispScaleMode:
      if (!isNumber) return Fail(DISP_E_TYPEMISMATCH, "ScaleMode takes an integer");
      // For example, -1 is refused with E_INVALIDARG and scaleMode_ keeps its old value.
      if (number < 0 || number > static_cast<int>(engine::ScaleMode::kNoScale))
        return Fail(E_INVALIDARG, "ScaleMode " + std::to_string(number) + " is not one of 0 to 3");
      // Only a real change bumps settingsChanges_, so setting the same mode again leaves
      // DisplayGeneration as it was.
      if (scaleMode_ != number) ++settingsChanges_;
      scaleMode_ = number;
      return S_OK;
    case kDispQuality: case kDispLoop: case kDispAlignMode: case kDispBackgroundColor: case kDispPlaying:
    case kDispMenu: case kDispDeviceFont: case kDispEmbedMovie: case kDispSeamlessTabbing:
      // These are only stored and read back; a text put fails with DISP_E_TYPEMISMATCH and keeps
      // the old value.
      if (!isNumber) return Fail(DISP_E_TYPEMISMATCH, "property " + std::to_string(dispId) + " takes a number");
      stored_[dispId] = value;
      return S_OK;
    case kDispWindowMode: case kDispSAlign: case kDispBase: case kDispScale: case kDispBGColor:
    case kDispQuality2: case kDispSWRemote: case kDispFlashVars: case kDispAllowScriptAccess:
    case kDispMovieData:
      // These are only stored and read back; a number put fails with DISP_E_TYPEMISMATCH and keeps
      // the old value.
      if (!isText) return Fail(DISP_E_TYPEMISMATCH, "property " + std::to_string(dispId) + " takes a text");
      stored_[dispId] = value;
      return S_OK;
    default:
      return Fail(DISP_E_MEMBERNOTFOUND, "the control has no property " + std::to_string(dispId));
  }
}

HRESULT EngineFlashControl::GetProperty(std::int32_t dispId, Variant& result) {
  switch (dispId) {
    // Clamped so that a negative frame from the player reads as frame 0.
    case kDispFrameNum: result = Variant::Int(std::max(player_.CurrentFrame(), 0)); return S_OK;
    case kDispScaleMode: result = Variant::Int(scaleMode_); return S_OK;
    default: break;
  }
  const auto found = stored_.find(dispId);
  if (found != stored_.end()) {
    result = found->second;
    return S_OK;
  }
  // Known properties never set read as their empty values.
  if (dispId == kDispWindowMode || dispId == kDispSAlign || dispId == kDispBase || dispId == kDispScale ||
      dispId == kDispBGColor || dispId == kDispQuality2 || dispId == kDispSWRemote || dispId == kDispFlashVars ||
      dispId == kDispAllowScriptAccess || dispId == kDispMovieData) {
    result = Variant::Text(u"");
    return S_OK;
  }
  if (dispId == kDispQuality || dispId == kDispAlignMode || dispId == kDispBackgroundColor) {
    // Unset numeric properties read fixed defaults: BackgroundColor -1, Quality 1, AlignMode 0.
    result = Variant::Int(dispId == kDispBackgroundColor ? -1 : dispId == kDispQuality ? 1 : 0);
    return S_OK;
  }
  if (dispId == kDispLoop || dispId == kDispPlaying || dispId == kDispMenu || dispId == kDispDeviceFont ||
      dispId == kDispEmbedMovie || dispId == kDispSeamlessTabbing) {
    // Unset flags read true, except DeviceFont and EmbedMovie, which read false.
    result = Variant::Bool(dispId != kDispDeviceFont && dispId != kDispEmbedMovie);
    return S_OK;
  }
  // An unknown id records a description as a failed put does, though Invoke fills exception only
  // for puts.
  return Fail(DISP_E_MEMBERNOTFOUND, "the control has no property " + std::to_string(dispId));
}

}  // namespace

// Each call makes a fresh control with no site, no movie and the default extent; the factory
// registers this function for the Flash class id.
std::shared_ptr<FlashControl> CreateEngineFlashControl() { return std::make_shared<EngineFlashControl>(); }

}  // namespace flash
