#pragma once

// The Shockwave Flash control as its host sees it: one object that plays
// the OLE object, persistence, control, dispatch, connection and Flash
// interface roles. When it activates in place it hands its site the
// in-place, windowless in-place, in-place active and view objects
// (platform/hosting.h). It fetches every URL it loads through the bind
// host its client site's service provider supplies.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/raster/text_runs.h"
#include "platform/binding.h"
#include "platform/hosting.h"
#include "platform/status.h"
#include "platform/stream.h"
#include "platform/variant.h"

namespace flash {

using platform::HRESULT;

// Class id of the control, its dual interface and its event interface.
inline constexpr char kFlashClassId[] = "{D27CDB6E-AE6D-11CF-96B8-444553540000}";
inline constexpr char kShockwaveFlashInterfaceId[] = "{D27CDB6C-AE6D-11CF-96B8-444553540000}";
inline constexpr char kFlashEventsInterfaceId[] = "{D27CDB6D-AE6D-11CF-96B8-444553540000}";

// Dispatch ids of the control's properties.
inline constexpr std::int32_t kDispQuality = 105;
inline constexpr std::int32_t kDispLoop = 106;
inline constexpr std::int32_t kDispFrameNum = 107;
inline constexpr std::int32_t kDispScaleMode = 120;
inline constexpr std::int32_t kDispAlignMode = 121;
inline constexpr std::int32_t kDispBackgroundColor = 123;
inline constexpr std::int32_t kDispPlaying = 125;
inline constexpr std::int32_t kDispWindowMode = 133;  // "Transparent": no window, no background of its own
inline constexpr std::int32_t kDispSAlign = 134;
inline constexpr std::int32_t kDispMenu = 135;
inline constexpr std::int32_t kDispBase = 136;
inline constexpr std::int32_t kDispScale = 137;
inline constexpr std::int32_t kDispDeviceFont = 138;
inline constexpr std::int32_t kDispEmbedMovie = 139;
inline constexpr std::int32_t kDispBGColor = 140;
inline constexpr std::int32_t kDispQuality2 = 141;
inline constexpr std::int32_t kDispSWRemote = 159;
inline constexpr std::int32_t kDispFlashVars = 170;
inline constexpr std::int32_t kDispAllowScriptAccess = 171;
inline constexpr std::int32_t kDispMovieData = 190;
inline constexpr std::int32_t kDispSeamlessTabbing = 192;

// Dispatch ids of the control's events, in the host's handler-slot order.
inline constexpr std::int32_t kDispReadyStateChange = -609;
inline constexpr std::int32_t kDispOnProgress = 1958;
inline constexpr std::int32_t kDispFSCommand = 150;
inline constexpr std::int32_t kDispFlashCall = 197;

// Positions of the Flash interface's methods in its method table, counted
// from 0 across the base object interface (3 methods) and the dispatch
// interface (4 methods).
inline constexpr int kMethodFlashVersion = 39;
inline constexpr int kMethodLoadMovie = 58;
inline constexpr int kMethodSetVariable = 65;

// The dispatch calls a property access makes.
enum class DispatchCall { kPropertyGet, kPropertyPut, kPropertyPutRef };

// What a failed dispatch call says about itself.
struct ExceptionInfo {
  std::u16string description;
};

// Offered besides the Flash control interface by a control that reads
// movies itself: what it found damaged or left out in the main movie it
// loaded, while reading it and while drawing its frames so far (it plays
// the rest), what the movie's scripts reported while it played, and what
// the movie says of itself. Empty before a movie is loaded.
class MovieDiagnostics {
 public:
  virtual ~MovieDiagnostics() = default;
  virtual std::vector<std::string> MovieWarnings() const = 0;
  // The title the main movie's metadata gives (UTF-8); empty when none.
  virtual std::string MovieTitle() const = 0;
  // Budgets the scripts spent, errors nothing caught, files and networks
  // they asked for and did not get.
  virtual std::vector<std::string> ScriptWarnings() const = 0;
  // The scripts' trace() output, in order.
  virtual std::vector<std::string> ScriptTraces() const = 0;
};

// Offered besides the Flash control interface by a control that knows the
// text it draws: the visible text of the frame it drew last, in the
// coordinates it drew in (the rectangle given to its view's Draw). Empty
// before anything is drawn.
class FrameTextSource {
 public:
  virtual ~FrameTextSource() = default;
  virtual engine::FrameText LastFrameText() const = 0;
  // Whether later drawings gather their text (they do until told not to):
  // gathering costs a little time on every frame nobody reads the text of.
  virtual void GatherFrameText(bool gather) = 0;
};

// Offered besides the Flash control interface by a control that knows when
// its picture changes: a number that changes whenever what the control
// draws may have changed (its movie, its frame's content, its scale mode or
// bounds). Equal numbers mean a new drawing gives the same pixels.
class DisplayChanges {
 public:
  virtual ~DisplayChanges() = default;
  virtual std::uint64_t DisplayGeneration() const = 0;
};

// Offered besides the Flash control interface by a control whose view
// Draw, while PaintsWholeBounds() holds, sets every pixel of the bounds to
// an opaque colour first: what the target held before never shows, so a
// capture need not clear it.
class OpaqueDrawing {
 public:
  virtual ~OpaqueDrawing() = default;
  virtual bool PaintsWholeBounds() const = 0;
};

// Offered besides the Flash control interface by a control that can draw
// its frame as graphics instead of pixels: the current frame drawn into the
// rectangle `bounds` of cr's user space as paths, text and images, for a
// vector target such as a PDF surface. What only pixels can show (filters,
// blend modes a vector target lacks) is drawn as pictures of `islandScale`
// pixels per unit of cr's user space over just the parts that need them.
class VectorFrameDrawing {
 public:
  virtual ~VectorFrameDrawing() = default;
  virtual HRESULT DrawVectors(cairo_t* cr, const platform::Rect& bounds, double islandScale) = 0;
};

class FlashControl : public virtual platform::Unknown {
 public:
  // OLE object role.
  virtual HRESULT SetClientSite(platform::OleClientSite* site) = 0;
  virtual HRESULT GetClientSite(platform::OleClientSite** site) = 0;
  virtual HRESULT GetMiscStatus(std::uint32_t aspect, std::uint32_t* status) = 0;
  virtual HRESULT GetExtent(std::uint32_t aspect, platform::SizeHimetric* size) = 0;
  virtual HRESULT SetExtent(std::uint32_t aspect, const platform::SizeHimetric& size) = 0;
  // verb kVerbInPlaceActivate activates into the client site's windowless
  // in-place site at `position`.
  virtual HRESULT DoVerb(int verb, platform::OleClientSite* site, const platform::Rect& position) = 0;
  virtual HRESULT Close(bool save) = 0;

  // Persistence role.
  virtual HRESULT InitNew() = 0;
  virtual HRESULT Load(platform::Stream* savedProperties) = 0;

  // Control role.
  virtual HRESULT OnAmbientPropertyChange(std::int32_t dispId) = 0;
  virtual HRESULT FreezeEvents(bool freeze) = 0;

  // Connections: the event sink receives the events by dispatch id, the
  // property-change sink hears of property changes. Unadvise with the
  // cookie Advise gave.
  virtual HRESULT AdviseEvents(platform::EventSink* sink, std::uint32_t* cookie) = 0;
  virtual HRESULT UnadviseEvents(std::uint32_t cookie) = 0;
  virtual HRESULT AdvisePropertyNotify(platform::PropertyNotifySink* sink, std::uint32_t* cookie) = 0;
  virtual HRESULT UnadvisePropertyNotify(std::uint32_t cookie) = 0;

  // Dispatch role: property put (by value or by reference) or get by
  // dispatch id. A failure may describe itself in `exception`.
  virtual HRESULT Invoke(std::int32_t dispId, DispatchCall call, const platform::Variant* value,
                         platform::Variant* result, ExceptionInfo* exception) = 0;

  // Flash interface methods (kMethodFlashVersion, kMethodLoadMovie,
  // kMethodSetVariable). The version's high 16 bits are the major version.
  virtual HRESULT FlashVersion(std::int32_t* version) = 0;
  virtual HRESULT LoadMovie(std::int32_t layer, const std::u16string& url) = 0;
  virtual HRESULT SetVariable(const std::u16string& name, const std::u16string& value) = 0;

  // Error information role: the description of the last failed call, empty
  // when the control has none.
  virtual HRESULT GetErrorDescription(std::u16string* description) = 0;
};

}  // namespace flash
