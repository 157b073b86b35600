#pragma once

// The built-in classes and functions that need no display list, each
// installed on the global object by its own file.

#include "engine/avm1/vm.h"

namespace engine::avm1 {

// Object, Function, and the prototypes every other class builds on.
void InstallObjectBuiltins(Vm& vm, Vm::Prototypes& protos);
void InstallArrayBuiltins(Vm& vm, Vm::Prototypes& protos);
void InstallStringBuiltins(Vm& vm, Vm::Prototypes& protos);
// Number and Boolean.
void InstallNumberBuiltins(Vm& vm, Vm::Prototypes& protos);
void InstallMathBuiltins(Vm& vm);
void InstallDateBuiltins(Vm& vm, Vm::Prototypes& protos);
void InstallErrorBuiltins(Vm& vm, Vm::Prototypes& protos);
// parseInt, parseFloat, isNaN, isFinite, escape, unescape, the timers,
// ASSetPropFlags, getVersion, NaN, Infinity.
void InstallGlobalFunctions(Vm& vm);

// flash.geom: Point, Rectangle, Matrix, ColorTransform.
void InstallGeomBuiltins(Vm& vm);
// A Rectangle's (or any object's) x, y, width and height, and a new
// flash.geom.Rectangle with them.
struct RectangleValues {
  double x = 0, y = 0, width = 0, height = 0;
};
RectangleValues ReadRectangle(Vm& vm, const Value& rectangle);
Value MakeRectangle(Vm& vm, const RectangleValues& r);
// flash.filters: the filter classes.
void InstallFilterBuiltins(Vm& vm);
// The filter class name ("BlurFilter", ...) of a filter object, or null.
const char* FilterClassName(Vm& vm, Object* filter);
// TextFormat, Key, Mouse, Sound, Stage, System, AsBroadcaster, and the
// network classes, which do nothing but warn.
void InstallSystemBuiltins(Vm& vm);

// MovieClip and its timeline methods.
void InstallMovieClipBuiltins(Vm& vm);
// What reaches a real display list (MovieClip's display methods,
// TextField, Button, Color, flash.geom.Transform): installed by the
// movie's script runner.
void InstallDisplayBuiltins(Vm& vm);

// Helpers shared by the built-ins.
// The object `parent.name`, made when missing (packages such as flash.geom).
Object* Package(Vm& vm, Object* parent, std::string_view name);
double NumberArg(Vm& vm, const Args& args, std::uint32_t i, double fallback);
// An integer argument for positions and counts: NaN gives `fallback`.
double IntegerArg(Vm& vm, const Args& args, std::uint32_t i, double fallback);

}  // namespace engine::avm1
