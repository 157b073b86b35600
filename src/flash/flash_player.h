#pragma once

// TsfFlashPlayer: the Flash Player control hosted in place without a window,
// with the Flash properties, movie loading, and the bind host through which
// the control fetches every movie: from an embedded movie list, from a data
// resource of the program, from a stream handed to LoadMovieFromStream, or
// from a file through the URL loader.
//
// Typical use: create, set Movie to a path, SetWidth/SetHeight, set
// ScaleMode and FrameNum, CaptureFrameJpeg.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "flash/flash_list.h"
#include "flash/ole_control.h"
#include "platform/binding.h"
#include "platform/stream.h"

namespace flash {

enum class TsfFLVSkins { flvclearskin, flvsteelskin, flvmojaveskin, flvnoneskin };

class TsfFlashPlayer : public TsfOleControl, public platform::BindHost, private FlashListClient {
 public:
  TsfFlashPlayer();
  ~TsfFlashPlayer() override;

  // The movie URL or path last set. Setting a new value loads it into
  // layer 0 (and forgets FlashIndex); setting the current value does
  // nothing.
  const std::u16string& Movie() const { return movie_; }
  void SetMovie(const std::u16string& movie);
  void SetMovie(const std::string& utf8Movie);

  // Hands a movie to the control: layer 0 holds the main movie, higher
  // layers lie above it. A local path goes out as RoutePrefix + path and
  // comes back through this component's bind host. Raises ControlError when
  // the control refuses the movie.
  void LoadMovie(int layer, const std::u16string& url);
  // Hands the stream's movie (or video) to the control through a stream
  // registration the bind host serves.
  void LoadMovieFromStream(int layer, std::shared_ptr<platform::Stream> stream);

  // What the control found damaged or left out in the main movie (skipped
  // tags, data missing at its end, video frames that did not decode when
  // drawn); empty when the control does not say.
  std::vector<std::string> MovieWarnings() const;
  // The title the main movie's metadata gives (UTF-8); empty when it gives
  // none or the control does not say.
  std::string MovieTitle() const;
  // The visible text of the frame the control drew last (the last
  // capture), in the picture's pixels; empty when the control does not say.
  engine::FrameText LastFrameText() const;
  // Whether the control gathers the text of the frames it draws from now
  // on (it does until told not to); nothing when the control cannot.
  void GatherFrameText(bool gather);
  // What the movie's scripts reported (budgets spent, errors nothing
  // caught, what they asked for and did not get) and traced while it
  // played; empty when the control does not say.
  std::vector<std::string> ScriptWarnings() const;
  std::vector<std::string> ScriptTraces() const;

  // Sets a variable of the running movie; nothing on an inert component.
  void SetFlashVariable(const std::u16string& name, const std::u16string& value);

  // Sound volume 0..100; other values, or the current one, change nothing.
  int Volume() const { return volume_; }
  void SetVolume(int volume);
  bool VolumeControl = false;

  TsfFLVSkins FLVPlaybackSkin() const { return skin_; }
  void SetFLVPlaybackSkin(TsfFLVSkins skin);

  TsfFlashList* FlashList() const { return flashList_; }
  void SetFlashList(TsfFlashList* list);
  int FlashIndex() const { return flashIndex_; }
  void SetFlashIndex(int index);

  // True while the current movie is a video played through the video
  // playback movie.
  bool IsFLV() const { return flv_; }

  // Properties that map straight to the control's dispatch ids.
  int Quality() { return IntProperty(kDispQuality); }
  void SetQuality(int v) { SetControlProperty(kDispQuality, v); }
  bool Loop() { return BoolProperty(kDispLoop); }
  void SetLoop(bool v) { SetControlProperty(kDispLoop, platform::Variant::Bool(v)); }
  int FrameNum() { return IntProperty(kDispFrameNum); }
  void SetFrameNum(int v) { SetControlProperty(kDispFrameNum, v); }
  int ScaleMode() { return IntProperty(kDispScaleMode); }
  void SetScaleMode(int v) { SetControlProperty(kDispScaleMode, v); }
  int AlignMode() { return IntProperty(kDispAlignMode); }
  void SetAlignMode(int v) { SetControlProperty(kDispAlignMode, v); }
  int BackgroundColor() { return IntProperty(kDispBackgroundColor); }
  void SetBackgroundColor(int v) { SetControlProperty(kDispBackgroundColor, v); }
  bool Playing() { return BoolProperty(kDispPlaying); }
  void SetPlaying(bool v) { SetControlProperty(kDispPlaying, platform::Variant::Bool(v)); }
  std::u16string SAlign() { return TextProperty(kDispSAlign); }
  void SetSAlign(const std::u16string& v) { SetControlProperty(kDispSAlign, platform::Variant::Text(v)); }
  bool Menu() { return BoolProperty(kDispMenu); }
  void SetMenu(bool v) { SetControlProperty(kDispMenu, platform::Variant::Bool(v)); }
  std::u16string Base() { return TextProperty(kDispBase); }
  void SetBase(const std::u16string& v) { SetControlProperty(kDispBase, platform::Variant::Text(v)); }
  std::u16string Scale() { return TextProperty(kDispScale); }
  void SetScale(const std::u16string& v) { SetControlProperty(kDispScale, platform::Variant::Text(v)); }
  bool DeviceFont() { return BoolProperty(kDispDeviceFont); }
  void SetDeviceFont(bool v) { SetControlProperty(kDispDeviceFont, platform::Variant::Bool(v)); }
  bool EmbedMovie() { return BoolProperty(kDispEmbedMovie); }
  void SetEmbedMovie(bool v) { SetControlProperty(kDispEmbedMovie, platform::Variant::Bool(v)); }
  std::u16string BGColor() { return TextProperty(kDispBGColor); }
  void SetBGColor(const std::u16string& v) { SetControlProperty(kDispBGColor, platform::Variant::Text(v)); }
  std::u16string Quality2() { return TextProperty(kDispQuality2); }
  void SetQuality2(const std::u16string& v) { SetControlProperty(kDispQuality2, platform::Variant::Text(v)); }
  std::u16string SWRemote() { return TextProperty(kDispSWRemote); }
  void SetSWRemote(const std::u16string& v) { SetControlProperty(kDispSWRemote, platform::Variant::Text(v)); }
  std::u16string FlashVars() { return TextProperty(kDispFlashVars); }
  void SetFlashVars(const std::u16string& v) { SetControlProperty(kDispFlashVars, platform::Variant::Text(v)); }
  std::u16string AllowScriptAccess() { return TextProperty(kDispAllowScriptAccess); }
  void SetAllowScriptAccess(const std::u16string& v) {
    SetControlProperty(kDispAllowScriptAccess, platform::Variant::Text(v));
  }
  std::u16string MovieData() { return TextProperty(kDispMovieData); }
  void SetMovieData(const std::u16string& v) { SetControlProperty(kDispMovieData, platform::Variant::Text(v)); }
  bool SeamlessTabbing() { return BoolProperty(kDispSeamlessTabbing); }
  void SetSeamlessTabbing(bool v) { SetControlProperty(kDispSeamlessTabbing, platform::Variant::Bool(v)); }

  // Event handlers.
  std::function<void(int newState)> OnReadyStateChange;
  std::function<void(int percentDone)> OnProgress;
  std::function<void(const std::u16string& request)> OnFlashCall;
  // Called from the program's event loop (TsfCommandHandler) with each
  // FSCommand of the movie, never during the call that raised it.
  std::function<void(const std::u16string& command, const std::u16string& args)> OnHandleFSCommand;

  // The name the next storage bind serves.
  const std::string& PendingBindName() const { return pendingBindName_; }

  // Bind host.
  HRESULT CreateMoniker(const std::u16string& name, platform::BindContext* context, platform::Moniker** moniker,
                        std::uint32_t reserved) override;
  HRESULT MonikerBindToStorage(platform::Moniker* moniker, platform::BindContext* context,
                               platform::BindStatusCallback* callback, platform::InterfaceId iid,
                               std::shared_ptr<platform::Unknown>* object) override;
  HRESULT MonikerBindToObject(platform::Moniker* moniker, platform::BindContext* context,
                              platform::BindStatusCallback* callback, platform::InterfaceId iid,
                              std::shared_ptr<platform::Unknown>* object) override;

  // Serves the pending bind name to the status callback registered in the
  // bind context (the component's moniker binds through this).
  HRESULT BindToStorage(platform::BindContext* context);

  // Delivers the stored FSCommand (TsfCommandHandler calls it).
  void HandleFSCommandMessage();

 protected:
  platform::Unknown* InterfaceOf(platform::InterfaceId iid) override;

 private:
  class OwnMoniker;

  void FlashListRemoved(TsfFlashList* list) override;
  void Detach();
  int MajorVersion();
  void CallLoadMovie(int layer, const std::u16string& url);
  void SetFlvVariables(const std::u16string& contentPath);
  std::string RegisterStream(std::shared_ptr<platform::Stream> stream);
  HRESULT ServeStream(platform::BindStatusCallback* callback, std::shared_ptr<platform::Stream> stream);
  void OnFSCommand(const std::vector<platform::Variant>& args);

  int IntProperty(std::int32_t dispId) { return GetControlProperty(dispId).intValue; }
  bool BoolProperty(std::int32_t dispId) { return GetControlProperty(dispId).AsBool(); }
  std::u16string TextProperty(std::int32_t dispId) { return GetControlProperty(dispId).text; }

  std::unique_ptr<OwnMoniker> moniker_;
  std::u16string movie_;
  bool flv_ = false;
  int volume_ = 100;
  TsfFLVSkins skin_ = TsfFLVSkins::flvclearskin;
  TsfFlashList* flashList_ = nullptr;
  int flashIndex_ = -1;
  std::string pendingBindName_;
  std::map<std::string, std::shared_ptr<platform::Stream>> streams_;
  std::u16string pendingCommand_;
  std::u16string pendingArgs_;
  std::uint64_t relayId_ = 0;
};

// The file name the video playback movie asks for to show a skin; empty for
// flvnoneskin.
std::string SkinFileName(TsfFLVSkins skin);

}  // namespace flash
