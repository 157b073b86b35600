#include "tests/support/metafile_writer.h"

#include <cstring>

namespace testsupport {
namespace {

void Put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value));
  Put16(out, static_cast<std::uint16_t>(value >> 16));
}

void PutFloat(std::string& out, float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  Put32(out, bits);
}

void Set32(std::string& out, std::size_t at, std::uint32_t value) {
  std::string bytes;
  Put32(bytes, value);
  out.replace(at, 4, bytes);
}

}  // namespace

WmfWriter::WmfWriter(int left, int top, int right, int bottom, int unitsPerInch, int objects)
    : FBox{left, top, right, bottom}, FUnitsPerInch(unitsPerInch), FObjects(objects) {}

WmfWriter& WmfWriter::Record(std::uint16_t function, const std::vector<std::uint16_t>& words) {
  const auto size = static_cast<std::uint32_t>(3 + words.size());
  Put32(FRecords, size);
  Put16(FRecords, function);
  for (std::uint16_t word : words) Put16(FRecords, word);
  if (size > FLargestRecord) FLargestRecord = size;
  return *this;
}

std::vector<std::uint16_t> WmfWriter::Counted(const MetaPoints& points) {
  std::vector<std::uint16_t> words{W(static_cast<int>(points.size()))};
  for (const auto& [x, y] : points) {
    words.push_back(W(x));
    words.push_back(W(y));
  }
  return words;
}

WmfWriter& WmfWriter::PolyPolygon(const std::vector<MetaPoints>& polygons) {
  std::vector<std::uint16_t> words{W(static_cast<int>(polygons.size()))};
  for (const MetaPoints& polygon : polygons) words.push_back(W(static_cast<int>(polygon.size())));
  for (const MetaPoints& polygon : polygons) {
    for (const auto& [x, y] : polygon) {
      words.push_back(W(x));
      words.push_back(W(y));
    }
  }
  return Record(0x0538, words);
}

std::string WmfWriter::Finish() const {
  std::string file;
  // Placeable header: key, handle, box, units per inch, reserved, checksum
  // (the exclusive-or of the ten words before it).
  Put32(file, 0x9AC6CDD7);
  Put16(file, 0);
  for (int side : FBox) Put16(file, W(side));
  Put16(file, W(FUnitsPerInch));
  Put32(file, 0);
  std::uint16_t sum = 0;
  for (std::size_t at = 0; at < 20; at += 2) {
    sum ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(file[at]) | (static_cast<std::uint8_t>(file[at + 1]) << 8));
  }
  Put16(file, sum);

  const std::string end = std::string("\x03\x00\x00\x00\x00\x00", 6);
  const auto words = static_cast<std::uint32_t>((18 + FRecords.size() + end.size()) / 2);
  Put16(file, 1);       // in memory
  Put16(file, 9);       // header words
  Put16(file, 0x0300);  // version
  Put32(file, words);
  Put16(file, W(FObjects));
  Put32(file, FLargestRecord);
  Put16(file, 0);
  return file + FRecords + end;
}

EmfWriter::EmfWriter(int frameLeft, int frameTop, int frameRight, int frameBottom, int devicePixelsX,
                     int devicePixelsY, int deviceMmX, int deviceMmY, int handles)
    : FFrame{frameLeft, frameTop, frameRight, frameBottom},
      FDevice{devicePixelsX, devicePixelsY},
      FMillimetres{deviceMmX, deviceMmY},
      FHandles(handles) {}

EmfWriter& EmfWriter::Record(std::uint32_t type, const std::string& payload) {
  Put32(FRecords, type);
  Put32(FRecords, static_cast<std::uint32_t>(8 + payload.size()));
  FRecords += payload;
  ++FRecordCount;
  return *this;
}

EmfWriter& EmfWriter::Values(std::uint32_t type, std::initializer_list<std::int64_t> values) {
  std::string payload;
  for (std::int64_t value : values) Put32(payload, static_cast<std::uint32_t>(value));
  return Record(type, payload);
}

EmfWriter& EmfWriter::SetWorldTransform(float m11, float m12, float m21, float m22, float dx, float dy) {
  std::string payload;
  for (float value : {m11, m12, m21, m22, dx, dy}) PutFloat(payload, value);
  return Record(35, payload);
}

EmfWriter& EmfWriter::ModifyWorldTransform(float m11, float m12, float m21, float m22, float dx, float dy, int mode) {
  std::string payload;
  for (float value : {m11, m12, m21, m22, dx, dy}) PutFloat(payload, value);
  Put32(payload, static_cast<std::uint32_t>(mode));
  return Record(36, payload);
}

EmfWriter& EmfWriter::Poly(std::uint32_t type, const MetaPoints& points) {
  const bool small = type >= 85;
  std::string payload(16, '\0');  // bounds, which readers recompute
  Put32(payload, static_cast<std::uint32_t>(points.size()));
  for (const auto& [x, y] : points) {
    if (small) {
      Put16(payload, static_cast<std::uint16_t>(x));
      Put16(payload, static_cast<std::uint16_t>(y));
    } else {
      Put32(payload, static_cast<std::uint32_t>(x));
      Put32(payload, static_cast<std::uint32_t>(y));
    }
  }
  return Record(type, payload);
}

EmfWriter& EmfWriter::PolyPoly(std::uint32_t type, const std::vector<MetaPoints>& polygons) {
  const bool small = type >= 85;
  std::string payload(16, '\0');
  std::uint32_t total = 0;
  for (const MetaPoints& polygon : polygons) total += static_cast<std::uint32_t>(polygon.size());
  Put32(payload, static_cast<std::uint32_t>(polygons.size()));
  Put32(payload, total);
  for (const MetaPoints& polygon : polygons) Put32(payload, static_cast<std::uint32_t>(polygon.size()));
  for (const MetaPoints& polygon : polygons) {
    for (const auto& [x, y] : polygon) {
      if (small) {
        Put16(payload, static_cast<std::uint16_t>(x));
        Put16(payload, static_cast<std::uint16_t>(y));
      } else {
        Put32(payload, static_cast<std::uint32_t>(x));
        Put32(payload, static_cast<std::uint32_t>(y));
      }
    }
  }
  return Record(type, payload);
}

std::string EmfWriter::Finish() const {
  std::string eof;
  Put32(eof, 14);
  Put32(eof, 20);
  Put32(eof, 0);   // palette entries
  Put32(eof, 16);  // offset of the palette
  Put32(eof, 20);  // last word: the record's size again

  std::string header;
  Put32(header, 1);
  Put32(header, 88);
  // Bounds in device pixels: the frame converted by the reference device.
  const auto pixels = [&](int hmm, int axis) {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(hmm) * FDevice[axis] / (FMillimetres[axis] * 100));
  };
  Put32(header, pixels(FFrame[0], 0));
  Put32(header, pixels(FFrame[1], 1));
  Put32(header, pixels(FFrame[2], 0));
  Put32(header, pixels(FFrame[3], 1));
  for (std::int32_t side : FFrame) Put32(header, static_cast<std::uint32_t>(side));
  Put32(header, 0x464D4520);  // " EMF"
  Put32(header, 0x10000);     // version
  Put32(header, 0);           // bytes, set below
  Put32(header, FRecordCount + 2);
  Put16(header, static_cast<std::uint16_t>(FHandles));
  Put16(header, 0);
  Put32(header, 0);  // no description
  Put32(header, 0);
  Put32(header, 0);  // no palette
  Put32(header, static_cast<std::uint32_t>(FDevice[0]));
  Put32(header, static_cast<std::uint32_t>(FDevice[1]));
  Put32(header, static_cast<std::uint32_t>(FMillimetres[0]));
  Put32(header, static_cast<std::uint32_t>(FMillimetres[1]));
  std::string file = header + FRecords + eof;
  Set32(file, 48, static_cast<std::uint32_t>(file.size()));
  return file;
}

}  // namespace testsupport
