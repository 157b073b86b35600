#pragma once

// TsfFlashList: a list of embedded movies that a player can play by index
// and that its bind host serves by name. Each item keeps its data with its
// form as the "FlashStream" block: a tag byte (3 when data follows, 0 for
// an empty item; 2, with an 8-byte data length, is read as well), the name
// length (4 bytes), the name, the data length (little-endian) and the data.

#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/stream.h"

namespace flash {

class TsfFlashList;

// Raised when a stored "FlashStream" block is damaged.
class FlashListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TsfFlashStream {
 public:
  static constexpr const char* kEmptyName = "(empty)";

  TsfFlashStream();

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  int Tag = 0;
  // The movie's bytes; the name the list serves it by is Name().
  const std::shared_ptr<platform::MemoryStream>& Data() const { return data_; }
  // Replaces the data; `name` becomes the item's name.
  void LoadData(std::vector<std::uint8_t> bytes, std::string name);
  void Clear();

  // The published read-only view: the name, or "(empty)" without data.
  std::string FlashStore() const;
  void SetFlashStore(const std::string&) {}  // writes are ignored

  // The item's "FlashStream" block.
  std::vector<std::uint8_t> WriteFlashStream() const;
  // Reads a block at the stream's position. Raises FlashListError.
  void ReadFlashStream(platform::Stream& stream);

 private:
  std::string name_;
  std::shared_ptr<platform::MemoryStream> data_;
};

class TsfFlashCollection {
 public:
  TsfFlashStream& Add();
  void Delete(int index);
  int Count() const { return static_cast<int>(items_.size()); }
  TsfFlashStream& Item(int index) { return *items_.at(static_cast<std::size_t>(index)); }
  const TsfFlashStream& Item(int index) const { return *items_.at(static_cast<std::size_t>(index)); }
  // The first item whose name equals `name` ignoring case, or null.
  const TsfFlashStream* Find(const std::string& name) const;

 private:
  std::vector<std::unique_ptr<TsfFlashStream>> items_;
};

// Told when a list it uses goes away.
class FlashListClient {
 public:
  virtual void FlashListRemoved(TsfFlashList* list) = 0;

 protected:
  ~FlashListClient() = default;
};

class TsfFlashList {
 public:
  TsfFlashList() = default;
  ~TsfFlashList();
  TsfFlashList(const TsfFlashList&) = delete;
  TsfFlashList& operator=(const TsfFlashList&) = delete;

  TsfFlashCollection Flashs;

  void AddClient(FlashListClient* client) { clients_.insert(client); }
  void RemoveClient(FlashListClient* client) { clients_.erase(client); }

 private:
  std::set<FlashListClient*> clients_;
};

}  // namespace flash
