#pragma once
// Reading attachments and their animation keys (deform and sequence timelines) from
// skeleton JSON. Used by the skeleton reader; errors throw jsonread::LoadError.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "skeleton/JsonType.h"

#include "skeleton/SkeletonData.h"

namespace skel {

class AttachmentReader {
 public:
  // `skipped` counts what was left out, by kind, for one log line each.
  AttachmentReader(SkeletonData& data, float scale, std::map<std::string, int>& skipped)
      : d_(data), scale_(scale), skipped_(skipped) {}

  // The attachment under `key` of a slot in skin `skin`, or null when it is skipped. The
  // timeline ids of attachments count up from `firstPropertyId`.
  std::unique_ptr<Attachment> read(const jsonread::json& map, const std::string& key, const std::string& skin,
                                   int slot, const std::string& where);
  // After every skin is read: linked meshes take their parent's geometry.
  void resolveLinkedMeshes();
  // Property ids the attachments need beyond the bones' and slots' (two per attachment,
  // from firstPropertyId).
  int propertyIds() const { return 2 * count_; }
  int firstPropertyId = 0;

  // The "attachments" member of an animation: deform and sequence timelines.
  void readTimelines(const jsonread::json& attachments, Animation& animation, const std::string& where);

 private:
  void readVertices(const jsonread::json& map, VertexAttachment& a, int vertexFloats, const std::string& where);
  std::optional<Sequence> readSequence(const jsonread::json& map, const std::string& where);
  int number(const Attachment* a) { return ids_[a] = count_++; }
  void readDeform(const jsonread::json& keys, const VertexAttachment& a, int slot, Animation& anim,
                  const std::string& where);
  void readSequenceKeys(const jsonread::json& keys, const Attachment& a, int id, int slot, Animation& anim,
                        const std::string& where);

  struct Linked {
    MeshAttachment* mesh;
    std::string skin, parent, where;
    int slot;
    bool inheritTimelines;
  };
  SkeletonData& d_;
  float scale_;
  std::map<std::string, int>& skipped_;
  std::vector<Linked> linked_;
  std::map<const Attachment*, int> ids_;  // attachment -> its number
  int count_ = 0;
};

}  // namespace skel
