/*
 * TsfFlashPlayer wraps the Flash control and is also its bind host. It loads movies by URL, from
 * streams or from a TsfFlashList item, and prefixes names with RoutePrefix so that the control
 * asks this host for them. CreateMoniker decides where a requested name comes from and records it
 * in pendingBindName_, marked with one of the form prefixes below. A later BindToStorage through
 * OwnMoniker serves that name from a data resource, a list item or a registered stream, or passes
 * it to the URL loader. FLV content plays through flvplayback.swf, with its path, skin and volume
 * passed as movie variables. FSCommand events are stored under the command handler's mutex and
 * posted by relay id, then delivered by HandleFSCommandMessage.
 */
#include "flash/flash_player.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "flash/binding_names.h"
#include "flash/command_handler.h"
#include "platform/resources.h"
#include "platform/url_loader.h"
#include "platform/utf16.h"

namespace flash {

using platform::E_FAIL;
using platform::E_NOTIMPL;
using platform::HRESULT;
using platform::S_OK;
using platform::Variant;

namespace {

// These prefixes mark what pendingBindName_ names: a data resource, a list item, a registered
// stream served as a copy, or a registered stream served itself.
constexpr char kResourceForm[] = "<res>";
constexpr char kListForm[] = "<list>";
constexpr char kStreamForm[] = "<stream>";
constexpr char kOwnStreamForm[] = "<astream>";
// Loaded for all FLV content; the content path, skin and volume reach it through the flv.*
// variables.
constexpr char kFlvPlaybackMovie[] = "flvplayback.swf";
// A copy of this resource, with the volume patched in, is loaded on layer 1 to set the volume of a
// movie that is not FLV.
constexpr char kSetVolumeResource[] = "SETVOLUME";
// Where the volume's lowest byte sits in the SETVOLUME movie.
constexpr std::size_t kSetVolumeByte = 99;
// The first version whose control resolves scheme URLs through the host.
constexpr int kRoutedSchemesVersion = 10;

// Extensions (and one site) of the names the bind host serves; any other
// name is left to the control.
constexpr const char* kServedKinds[] = {".swf", ".flv", ".xml", ".jpg", ".png", ".mp3",
                                        ".ogg", ".txt", ".adf", ".ADF", "youtube.com"};

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool Contains(const std::u16string& text, const std::u16string& part) { return text.find(part) != std::u16string::npos; }

std::u16string U16(const std::string& text) { return platform::Utf8ToUtf16(text); }

// Stream identifiers are unique in the process, so a URL never names
// another player's stream by accident.
std::string NewStreamId() {
  // The counter is atomic and starts at 1, and "%08X" always gives 8 hex digits, which
  // BindToStorage relies on when it takes 8 characters after the form prefix.
  static std::atomic<std::uint32_t> next{1};
  char id[9];
  std::snprintf(id, sizeof id, "%08X", next.fetch_add(1));
  return id;
}

}  // namespace

std::string SkinFileName(TsfFLVSkins skin) {
  switch (skin) {
    case TsfFLVSkins::flvclearskin: return "clearoverall.swf";
    case TsfFLVSkins::flvsteelskin: return "steel.swf";
    case TsfFLVSkins::flvmojaveskin: return "mojave.swf";
    case TsfFLVSkins::flvnoneskin: return "";
  }
  return "";
}

// The component's own moniker: binding it to storage serves the pending
// bind name; it supports nothing else.
class TsfFlashPlayer::OwnMoniker : public platform::Moniker {
 public:
  explicit OwnMoniker(TsfFlashPlayer* owner) : owner_(owner) {}
  HRESULT BindToStorage(platform::BindContext* context, platform::Moniker*, platform::InterfaceId,
                        std::shared_ptr<platform::Unknown>* object) override {
    // Clears the output pointer; the data reaches the caller through the bind status callback
    // found in `context`, not through `object`.
    if (object != nullptr) *object = nullptr;
    return owner_->BindToStorage(context);
  }
  HRESULT BindToObject(platform::BindContext*, platform::Moniker*, platform::InterfaceId,
                       std::shared_ptr<platform::Unknown>* object) override {
    if (object != nullptr) *object = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetDisplayName(platform::BindContext*, platform::Moniker*, std::u16string* name) override {
    if (name != nullptr) name->clear();
    return E_NOTIMPL;
  }
  HRESULT IsRunning(platform::BindContext*, platform::Moniker*, platform::Moniker*) override { return E_NOTIMPL; }
  HRESULT Reduce(platform::BindContext*, std::uint32_t, platform::Moniker** left,
                 platform::Moniker** reduced) override {
    if (left != nullptr) *left = nullptr;
    if (reduced != nullptr) *reduced = nullptr;
    return E_NOTIMPL;
  }
  HRESULT IsDirty() override { return E_NOTIMPL; }
  HRESULT Load(platform::Stream*) override { return E_NOTIMPL; }
  HRESULT Save(platform::Stream*, bool) override { return E_NOTIMPL; }

 private:
  TsfFlashPlayer* owner_;
};

TsfFlashPlayer::TsfFlashPlayer() : TsfOleControl(FlashControlDescription()) {
  // The moniker and the relay registration are made before the Inert check, so Detach always has a
  // registration to undo.
  moniker_ = std::make_unique<OwnMoniker>(this);
  relayId_ = TsfCommandHandler::Instance().Register(this);
  // Defaults are set directly (done by the member initialisers), without
  // the side effects of their setters.
  if (Inert()) return;
  try {
    SetControlProperty(kDispWindowMode, Variant::Text(u"Transparent"));
    // Event slots 0 to 3 carry ready state, progress, FSCommand and FlashCall. Each lambda
    // captures this, which is why Detach clears them.
    SetEventHandler(0, [this](const std::vector<Variant>& args) {
      if (OnReadyStateChange && !args.empty()) OnReadyStateChange(args[0].intValue);
    });
    SetEventHandler(1, [this](const std::vector<Variant>& args) {
      if (OnProgress && !args.empty()) OnProgress(args[0].intValue);
    });
    SetEventHandler(2, [this](const std::vector<Variant>& args) { OnFSCommand(args); });
    SetEventHandler(3, [this](const std::vector<Variant>& args) {
      if (OnFlashCall && !args.empty()) OnFlashCall(args[0].text);
    });
    ActivateInPlace();
  } catch (...) {
    // This destructor will not run; the base class's will.
    Detach();
    throw;
  }
}

void TsfFlashPlayer::Detach() {
  // The relay is unregistered first so that no message posted afterwards reaches this player, and
  // the player then leaves its list's client set so the list's destructor will not call back into
  // it.
  TsfCommandHandler::Instance().Unregister(relayId_);
  // The control is closed after this, and must not reach the parts of this
  // player that are gone by then.
  for (int slot = 0; slot < 4; ++slot) SetEventHandler(slot, nullptr);
  if (flashList_ != nullptr) flashList_->RemoveClient(this);
  flashList_ = nullptr;
}

TsfFlashPlayer::~TsfFlashPlayer() { Detach(); }

platform::Unknown* TsfFlashPlayer::InterfaceOf(platform::InterfaceId iid) {
  // Only the bind host interface is answered here; every other id goes to the base control.
  if (iid == platform::InterfaceId::kBindHost) return static_cast<platform::BindHost*>(this);
  return TsfOleControl::InterfaceOf(iid);
}

// --- movies -------------------------------------------------------------------

void TsfFlashPlayer::SetMovie(const std::u16string& movie) {
  // Setting the current name again does nothing. Any other name resets flashIndex_ to -1, because
  // the player no longer shows a list item.
  if (movie == movie_) return;
  flashIndex_ = -1;
  movie_ = movie;
  LoadMovie(0, movie);
}

void TsfFlashPlayer::SetMovie(const std::string& utf8Movie) { SetMovie(U16(utf8Movie)); }

int TsfFlashPlayer::MajorVersion() {
  std::int32_t version = 0;
  CheckControl("Asking the Flash Player control for its version", Control()->FlashVersion(&version));
  // The major version sits in the high 16 bits of the reported value; for example 0x000A0000 gives
  // 10.
  return static_cast<int>(static_cast<std::uint32_t>(version) >> 16);
}

void TsfFlashPlayer::CallLoadMovie(int layer, const std::u16string& url) {
  const HRESULT status = Control()->LoadMovie(layer, url);
  // When the control fails, its own error description is passed on with the status.
  if (platform::Failed(status)) {
    std::u16string description;
    Control()->GetErrorDescription(&description);
    RaiseControlError("The Flash Player control cannot load \"" + platform::Utf16ToUtf8(url) + "\"", status,
                      description);
  }
}

void TsfFlashPlayer::SetFlvVariables(const std::u16string& contentPath) {
  SetFlashVariable(u"flv.contentPath", contentPath);
  SetFlashVariable(u"flv.skin", U16(SkinFileName(skin_)));
  SetFlashVariable(u"flv.volume", U16(std::to_string(volume_)));
}

void TsfFlashPlayer::LoadMovie(int layer, const std::u16string& givenUrl) {
  if (Inert()) return;
  // Makes the name absolute with the working directory and records its directory, which
  // BindToStorage later uses for relative names.
  const std::u16string url = U16(WithWorkingDirectory(platform::Utf16ToUtf8(givenUrl)));
  const int major = MajorVersion();
  SetMovieDirectory(ExtractFileDirectory(platform::Utf16ToUtf8(url)));
  // Before version 10, a name containing ":/" is loaded as it is; every other name gets
  // RoutePrefix so that the control binds it through this host.
  const bool keepsScheme = Contains(url, u":/") && major < kRoutedSchemesVersion;
  if (Contains(url, u".flv")) {
    std::u16string name = url;
    // Backslashes become slashes before the scheme test. On version 9, "C:\a\b.flv" becomes
    // "C:/a/b.flv" and is passed unprefixed, while "C:\a\b.swf" has no ":/" and is prefixed.
    std::replace(name.begin(), name.end(), u'\\', u'/');
    // flvplayback.swf is loaded into the layer first, and the flv.* variables are set after it.
    CallLoadMovie(layer, U16(kFlvPlaybackMovie));
    const bool nameKeepsScheme = Contains(name, u":/") && major < kRoutedSchemesVersion;
    SetFlvVariables(nameKeepsScheme ? name : U16(RoutePrefix) + name);
    movie_ = name;
    flv_ = true;
  } else {
    CallLoadMovie(layer, keepsScheme ? url : U16(RoutePrefix) + url);
    movie_ = url;
    flv_ = false;
  }
  // Reapplies the current bounds once the new movie is loaded.
  SetBounds(Left(), Top(), Width(), Height());
}

std::string TsfFlashPlayer::RegisterStream(std::shared_ptr<platform::Stream> stream) {
  const std::string id = NewStreamId();
  // The entry stays until a bind serves it; BindToStorage then erases it.
  streams_[id] = std::move(stream);
  return id;
}

void TsfFlashPlayer::LoadMovieFromStream(int layer, std::shared_ptr<platform::Stream> stream) {
  if (Inert() || !stream) return;
  char head[3] = {};
  // The stream is rewound before and after the 3-byte signature check, so the bind serves it from
  // the start.
  stream->Seek(0, platform::SeekOrigin::kBegin);
  const std::size_t got = stream->Read(head, sizeof head);
  stream->Seek(0, platform::SeekOrigin::kBegin);
  const std::string id = RegisterStream(stream);
  // The ".flv" or ".swf" ending appended below makes the name one of kServedKinds, so
  // CreateMoniker takes it instead of leaving it to the control.
  const std::string url = RoutePrefix + kStreamForm + id;
  if (got == 3 && std::string(head, 3) == "FLV") {
    CallLoadMovie(layer, U16(kFlvPlaybackMovie));
    SetFlvVariables(U16(url + ".flv"));
    flv_ = true;
  } else {
    CallLoadMovie(layer, U16(url + ".swf"));
    flv_ = false;
  }
  // No name is kept for a stream, so a later SetMovie with the previous name loads again.
  movie_.clear();
}

std::vector<std::string> TsfFlashPlayer::MovieWarnings() const {
  // These queries work only when the control implements the diagnostics or frame-text interface;
  // otherwise they return empty results or do nothing.
  const auto* diagnostics = dynamic_cast<const MovieDiagnostics*>(Control());
  return diagnostics ? diagnostics->MovieWarnings() : std::vector<std::string>();
}

std::string TsfFlashPlayer::MovieTitle() const {
  const auto* diagnostics = dynamic_cast<const MovieDiagnostics*>(Control());
  return diagnostics ? diagnostics->MovieTitle() : std::string();
}

engine::FrameText TsfFlashPlayer::LastFrameText() const {
  const auto* source = dynamic_cast<const FrameTextSource*>(Control());
  return source ? source->LastFrameText() : engine::FrameText();
}

void TsfFlashPlayer::GatherFrameText(bool gather) {
  auto* source = dynamic_cast<FrameTextSource*>(Control());
  if (source) source->GatherFrameText(gather);
}

std::vector<std::string> TsfFlashPlayer::ScriptWarnings() const {
  const auto* diagnostics = dynamic_cast<const MovieDiagnostics*>(Control());
  return diagnostics ? diagnostics->ScriptWarnings() : std::vector<std::string>();
}

std::vector<std::string> TsfFlashPlayer::ScriptTraces() const {
  const auto* diagnostics = dynamic_cast<const MovieDiagnostics*>(Control());
  return diagnostics ? diagnostics->ScriptTraces() : std::vector<std::string>();
}

void TsfFlashPlayer::SetFlashVariable(const std::u16string& name, const std::u16string& value) {
  if (Inert()) return;
  // EnsureSetUp runs before the variable is set; a failure raises an error that names the
  // variable.
  EnsureSetUp();
  const HRESULT status = Control()->SetVariable(name, value);
  if (platform::Failed(status)) {
    std::u16string description;
    Control()->GetErrorDescription(&description);
    RaiseControlError("Setting the movie variable " + platform::Utf16ToUtf8(name), status, description);
  }
}

void TsfFlashPlayer::SetVolume(int volume) {
  // Values outside 0..100 and the current value are ignored, so a valid volume always fits in the
  // one patched byte.
  if (volume < 0 || volume > 100 || volume == volume_) return;
  volume_ = volume;
  if (flv_) {
    SetFlashVariable(u"flv.volume", U16(std::to_string(volume)));
    return;
  }
  const auto resource = platform::FindDataResource(kSetVolumeResource);
  // When the resource is missing or too short, the new volume is still recorded but nothing is
  // loaded.
  if (resource.size() <= kSetVolumeByte) return;
  std::vector<std::uint8_t> movie(resource.begin(), resource.end());
  movie[kSetVolumeByte] = static_cast<std::uint8_t>(volume);
  LoadMovieFromStream(1, std::make_shared<platform::MemoryStream>(std::move(movie)));
}

void TsfFlashPlayer::SetFLVPlaybackSkin(TsfFLVSkins skin) {
  if (skin == skin_) return;
  skin_ = skin;
  // The variable is set even when no FLV is playing.
  SetFlashVariable(u"flv.skin", U16(SkinFileName(skin)));
}

void TsfFlashPlayer::SetFlashList(TsfFlashList* list) {
  // Inserting into a set is idempotent, so assigning the same list again registers once. Clearing
  // the list also forgets the index.
  if (flashList_ != nullptr && flashList_ != list) flashList_->RemoveClient(this);
  flashList_ = list;
  if (flashList_ != nullptr) {
    flashList_->AddClient(this);
  } else {
    flashIndex_ = -1;
  }
}

void TsfFlashPlayer::FlashListRemoved(TsfFlashList* list) {
  // Called from the list's destructor, so the pointer is only dropped; RemoveClient is not called
  // on a list that is going away.
  if (list == flashList_) flashList_ = nullptr;
}

void TsfFlashPlayer::SetFlashIndex(int index) {
  // The index is stored even when nothing can be loaded. Past the end it is clamped: index 7 with
  // 3 items plays item 2. A negative index or an empty list loads nothing.
  flashIndex_ = index;
  if (flashList_ == nullptr || flashList_->Flashs.Count() < 1 || index < 0) return;
  const int clamped = std::min(index, flashList_->Flashs.Count() - 1);
  LoadMovieFromStream(0, flashList_->Flashs.Item(clamped).Data());
}

// --- bind host ----------------------------------------------------------------------

HRESULT TsfFlashPlayer::CreateMoniker(const std::u16string& wideName, platform::BindContext*,
                                      platform::Moniker** moniker, std::uint32_t) {
  *moniker = moniker_.get();
  std::string name = platform::Utf16ToUtf8(wideName);
  if (StartsWith(name, "./")) name.erase(0, 2);
  if (name == "file://") return S_OK;

  const bool served = std::any_of(std::begin(kServedKinds), std::end(kServedKinds),
                                  [&](const char* kind) { return name.find(kind) != std::string::npos; });
  if (!served) {
    *moniker = nullptr;
    return E_NOTIMPL;
  }

  const std::string& programDirectory = ProgramDirectory();
  const bool routed = StartsWith(name, RoutePrefix);
  const std::string rest = routed ? name.substr(RoutePrefix.size()) : std::string();
  const std::string listName = MovieListName(name);
  // Sources are tried in order: a list item, a data resource, a file in the program directory
  // (with or without RoutePrefix), then the routed rest, then the plain name. If none applies, the
  // previous pending name stays.
  std::string pending = pendingBindName_;
  if (flashList_ != nullptr && flashList_->Flashs.Find(listName) != nullptr) {
    pending = kListForm + listName;
  } else if (!platform::FindDataResource(MovieResourceName(name)).empty()) {
    pending = kResourceForm + name;
  } else if (routed && !IsAbsoluteName(rest) && LocalFileExists(programDirectory + rest)) {
    pending = programDirectory + rest;
  } else if (!IsAbsoluteName(name) && LocalFileExists(programDirectory + name)) {
    pending = programDirectory + name;
  } else if (routed) {
    // A routed name that no earlier branch took keeps only its part after RoutePrefix, so a
    // "<stream>" name from LoadMovieFromStream reaches BindToStorage in that form.
    std::string path = StartsWith(rest, "./") ? rest.substr(2) : rest;
    // A drive path, or an absolute path of this system, is taken only when
    // its file exists.
    const bool absolute = (path.size() > 2 && path[1] == ':') || (!path.empty() && path[0] == '/');
    if (!absolute || LocalFileExists(path)) pending = path;
  } else if (!StartsWith(name, "file://") || LocalFileExists(name)) {
    pending = name;
  }
  std::replace(pending.begin(), pending.end(), '\\', '/');
  pendingBindName_ = pending;
  return S_OK;
}

HRESULT TsfFlashPlayer::MonikerBindToStorage(platform::Moniker*, platform::BindContext*, platform::BindStatusCallback*,
                                             platform::InterfaceId, std::shared_ptr<platform::Unknown>* object) {
  // Binds through the host's own moniker methods are refused; movies are served only through
  // OwnMoniker.
  if (object != nullptr) *object = nullptr;
  return E_NOTIMPL;
}

HRESULT TsfFlashPlayer::MonikerBindToObject(platform::Moniker*, platform::BindContext*, platform::BindStatusCallback*,
                                            platform::InterfaceId, std::shared_ptr<platform::Unknown>* object) {
  if (object != nullptr) *object = nullptr;
  return E_NOTIMPL;
}

HRESULT TsfFlashPlayer::ServeStream(platform::BindStatusCallback* callback, std::shared_ptr<platform::Stream> stream) {
  platform::StorageMedium medium;
  medium.kind = platform::StorageKind::kStream;
  medium.stream = std::move(stream);
  // The whole stream goes to the callback in one notification marked both first and last, with its
  // size cut to 32 bits. Clearing the pending name first means the next bind needs a new
  // CreateMoniker.
  const auto size = static_cast<std::uint32_t>(medium.stream->Size());
  pendingBindName_.clear();
  callback->OnStartBinding(0, nullptr);
  callback->OnProgress(100, 100, platform::kBindStatusEndDownloadData, u"");
  callback->OnDataAvailable(platform::kBscfFirstDataNotification | platform::kBscfLastDataNotification, size, nullptr,
                            medium);
  callback->OnStopBinding(S_OK, u"");
  return S_OK;
}

HRESULT TsfFlashPlayer::BindToStorage(platform::BindContext* context) {
  if (context == nullptr) return E_FAIL;
  std::shared_ptr<platform::Unknown> holder;
  // The status callback comes from the bind context's object parameter; without one, the bind
  // fails.
  context->GetObjectParam(platform::kBindStatusCallbackHolder, &holder);
  const auto callback = std::dynamic_pointer_cast<platform::BindStatusCallback>(holder);
  if (!callback) return E_FAIL;

  const std::string name = pendingBindName_;
  if (StartsWith(name, kResourceForm)) {
    // sizeof minus 1 is the prefix length without its terminating zero.
    const auto resource = platform::FindDataResource(MovieResourceName(name.substr(sizeof kResourceForm - 1)));
    if (resource.empty()) return E_FAIL;
    return ServeStream(callback.get(), std::make_shared<platform::MemoryStream>(
                                           std::vector<std::uint8_t>(resource.begin(), resource.end())));
  }
  if (StartsWith(name, kListForm)) {
    const TsfFlashStream* item =
        flashList_ != nullptr ? flashList_->Flashs.Find(name.substr(sizeof kListForm - 1)) : nullptr;
    if (item == nullptr) return E_FAIL;
    // The item's data is served as a copy, so the list's own stream is never handed to the
    // control.
    return ServeStream(callback.get(), std::make_shared<platform::MemoryStream>(item->Data()->ReadAll()));
  }
  const bool copy = StartsWith(name, kStreamForm);
  if (copy || StartsWith(name, kOwnStreamForm)) {
    const std::size_t prefix = copy ? sizeof kStreamForm - 1 : sizeof kOwnStreamForm - 1;
    // The id is the 8 characters after the prefix; the length check stops a shorter name from
    // being served.
    const auto found = streams_.find(name.substr(prefix, 8));
    if (name.size() < prefix + 8 || found == streams_.end()) return E_FAIL;
    std::shared_ptr<platform::Stream> stream = found->second;
    // A second bind with the same name fails, because the registration is gone after the first.
    streams_.erase(found);  // a registration serves one bind
    // "<stream>" names are served as a copy. "<astream>" names are served as the registered stream
    // itself, rewound to the start.
    if (copy) return ServeStream(callback.get(), std::make_shared<platform::MemoryStream>(stream->ReadAll()));
    stream->Seek(0, platform::SeekOrigin::kBegin);
    return ServeStream(callback.get(), stream);
  }

  std::string url = name;
  pendingBindName_.clear();
  // A name with no ':' that is not absolute is resolved against the movie's directory, or against
  // the program directory when there is no movie directory.
  if (url.find(':') == std::string::npos && !IsAbsoluteName(url))
    url = (MovieDirectory().empty() ? ProgramDirectory() : MovieDirectory()) + url;
  return platform::Succeeded(platform::UrlOpenPullStream(nullptr, url, 0, callback.get())) ? S_OK : E_FAIL;
}

// --- FSCommand relay -------------------------------------------------------------------

void TsfFlashPlayer::OnFSCommand(const std::vector<Variant>& args) {
  {
    // Only the latest command waits; a second FSCommand before the posted message is handled
    // replaces the first.
    std::lock_guard<std::recursive_mutex> lock(TsfCommandHandler::Instance().PlayersMutex());
    pendingCommand_ = args.size() > 0 ? args[0].text : std::u16string();
    pendingArgs_ = args.size() > 1 ? args[1].text : std::u16string();
  }
  TsfCommandHandler::Instance().Post(relayId_);
}

void TsfFlashPlayer::HandleFSCommandMessage() {
  // Runs for this player's relay id and holds the same lock as OnFSCommand, so the handler never
  // sees a command and its arguments half written.
  std::lock_guard<std::recursive_mutex> lock(TsfCommandHandler::Instance().PlayersMutex());
  if (OnHandleFSCommand) OnHandleFSCommand(pendingCommand_, pendingArgs_);
  pendingCommand_.clear();
  pendingArgs_.clear();
}

}  // namespace flash
