/*
 * Keeps embedded movies as items that each pair a name with an in-memory stream, writes and reads
 * each item as a tagged "FlashStream" block, and tells a list's clients when the list is
 * destroyed. ReadFlashStream checks every declared length against a limit and against what the
 * stream has left before reading, so a damaged block raises FlashListError instead of reading past
 * the end or allocating the size it claims. The collection holds each item through a unique
 * pointer, so a reference from Add or Item stays valid while other items are added or deleted.
 */
#include "flash/flash_list.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace flash {
namespace {

// Longest name and data a stored block may declare: a block that claims
// more is damaged, and must not make us allocate what it claims.
constexpr std::uint64_t kMaxStoredName = 1u << 16;
constexpr std::uint64_t kMaxStoredData = std::uint64_t{1} << 31;

// Sizes are compared first; each byte is cast to unsigned char before tolower, because tolower is
// undefined for negative char values.
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Writes `value` lowest byte first and drops the bits above 8*bytes; for example 0x0102 with 4
// bytes gives 02 01 00 00.
void Append(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Undoes Append: the bytes are combined from the highest index down, so buffer[0] ends up as the
// lowest byte of the result.
std::uint64_t ReadLittle(platform::Stream& stream, int bytes) {
  std::uint8_t buffer[8] = {};
  if (stream.Read(buffer, static_cast<std::size_t>(bytes)) != static_cast<std::size_t>(bytes))
    throw FlashListError("FlashStream: the stored data ends early");
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | buffer[i];
  return value;
}

std::vector<std::uint8_t> ReadExactly(platform::Stream& stream, std::uint64_t size) {
  // The remaining length is checked before the vector is sized, so a declared size larger than the
  // rest of the stream throws without allocating it.
  const std::int64_t left = stream.Size() - stream.Position();
  if (left < 0 || size > static_cast<std::uint64_t>(left))
    throw FlashListError("FlashStream: the stored data ends early");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (stream.Read(bytes.data(), bytes.size()) != bytes.size())
    throw FlashListError("FlashStream: the stored data ends early");
  return bytes;
}

}  // namespace

TsfFlashStream::TsfFlashStream() : name_(kEmptyName), data_(std::make_shared<platform::MemoryStream>()) {}

void TsfFlashStream::LoadData(std::vector<std::uint8_t> bytes, std::string name) {
  data_ = std::make_shared<platform::MemoryStream>(std::move(bytes));
  name_ = std::move(name);
}

void TsfFlashStream::Clear() {
  data_ = std::make_shared<platform::MemoryStream>();
  name_ = kEmptyName;
}

// An item without data reports "(empty)" whatever name it was given.
std::string TsfFlashStream::FlashStore() const { return data_->Size() == 0 ? kEmptyName : name_; }

std::vector<std::uint8_t> TsfFlashStream::WriteFlashStream() const {
  std::vector<std::uint8_t> out;
  // An item without data is written as the single tag byte 0, which ReadFlashStream turns back
  // into Clear.
  if (data_->Size() == 0) {
    out.push_back(0);
    return out;
  }
  out.push_back(3);
  Append(out, name_.size(), 4);
  out.insert(out.end(), name_.begin(), name_.end());
  const std::vector<std::uint8_t>& data = data_->Bytes();
  Append(out, data.size(), 4);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The item changes only in the final LoadData or Clear, so a block that throws partway leaves the
// item as it was. For example, the bytes 03, 02 00 00 00, 'a' 'b', 01 00 00 00, FF give the name
// "ab" and one byte of data.
void TsfFlashStream::ReadFlashStream(platform::Stream& stream) {
  std::uint8_t tag = 0;
  if (stream.Read(&tag, 1) != 1) throw FlashListError("FlashStream: the stored data is empty");
  if (tag == 0) {
    Clear();
    return;
  }
  if (tag != 2 && tag != 3) throw FlashListError("FlashStream: unknown tag " + std::to_string(tag));
  const std::uint64_t nameLength = ReadLittle(stream, 4);
  if (nameLength > kMaxStoredName) throw FlashListError("FlashStream: the stored name is too long");
  const std::vector<std::uint8_t> name = ReadExactly(stream, nameLength);
  // Tag 3 has a 4-byte data length and tag 2 an 8-byte one; both are then held to kMaxStoredData.
  const std::uint64_t dataLength = ReadLittle(stream, tag == 3 ? 4 : 8);
  if (dataLength > kMaxStoredData) throw FlashListError("FlashStream: the stored movie is too large");
  LoadData(ReadExactly(stream, dataLength), std::string(name.begin(), name.end()));
}

TsfFlashStream& TsfFlashCollection::Add() {
  items_.push_back(std::make_unique<TsfFlashStream>());
  return *items_.back();
}

void TsfFlashCollection::Delete(int index) {
  // Delete throws out_of_range for an index outside 0..Count()-1; Item() throws the same through
  // vector::at.
  if (index < 0 || index >= Count()) throw std::out_of_range("no movie at index " + std::to_string(index));
  items_.erase(items_.begin() + index);
}

const TsfFlashStream* TsfFlashCollection::Find(const std::string& name) const {
  // A linear scan, so when two items share a name ignoring case, the earlier one is always the one
  // found.
  for (const auto& item : items_) {
    if (EqualNoCase(item->Name(), name)) return item.get();
  }
  return nullptr;
}

TsfFlashList::~TsfFlashList() {
  // Copy first: a client detaching itself edits the set.
  const std::set<FlashListClient*> clients = clients_;
  for (FlashListClient* client : clients) client->FlashListRemoved(this);
}

}  // namespace flash
