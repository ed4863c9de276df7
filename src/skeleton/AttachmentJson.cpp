/*
 * Builds attachments from skeleton JSON and turns their animation keys into timelines. Reading
 * fills one attachment at a time, scales its lengths and numbers all kinds but points; those
 * numbers later give each deform or sequence timeline its own property id. Linked meshes are only
 * queued while skins are read, because their parent may come later, and take its geometry in a
 * separate pass. Timelines must be read after that pass, since deform keys are sized and filled
 * from the attachment's vertices, and after firstPropertyId is set. Malformed input stops the
 * load, while unknown attachment and timeline kinds are counted and left out.
 */
#include "skeleton/AttachmentJson.h"

#include <algorithm>

#include "skeleton/JsonRead.h"

namespace skel {

using namespace jsonread;

namespace {

// The "vertices" array of floats; every one a number.
std::vector<float> floats(const json& v, const std::string& where, const char* what) {
  if (!v.is_array()) fail(where + " " + what + " is not a list");
  std::vector<float> out;
  out.reserve(v.size());
  for (const json& f : v) {
    if (!f.is_number()) fail(where + " " + what + " has a value that is not a number");
    out.push_back(f.get<float>());
  }
  return out;
}

// Vertex indices below `limit`.
std::vector<unsigned short> indices(const json& v, int limit, const std::string& where, const char* what) {
  // The caller's limit is the vertex count for triangles and twice that for edges, which name a
  // vertex by its first float.
  if (!v.is_array()) fail(where + " " + what + " is not a list");
  std::vector<unsigned short> out;
  out.reserve(v.size());
  for (const json& f : v) {
    if (!f.is_number()) fail(where + " " + what + " has a value that is not a number");
    double i = f.get<double>();
    // Written as a negated range test so that a value that compares false with everything is
    // refused too, before the cast below.
    if (!(i >= 0 && i < limit)) fail(where + " " + what + " names a vertex out of range");
    out.push_back(static_cast<unsigned short>(i));
  }
  return out;
}

// Without a "color" member the result is Color's default, opaque white.
Color colorOf(const json& map, const std::string& where) {
  const json* c = member(map, "color");
  if (!c) return {};
  if (!c->is_string()) fail(where + " colour is not a string");
  return parseColor(c->get<std::string>(), true);
}

// Sequence modes, as keyed; the index of each is what the timeline stores.
const char* const kModes[] = {"hold", "once", "loop", "pingpong", "onceReverse", "loopReverse", "pingpongReverse"};

}  // namespace

std::optional<Sequence> AttachmentReader::readSequence(const json& map, const std::string& where) {
  const json* s = member(map, "sequence");
  if (!s) return std::nullopt;
  if (!s->is_object()) fail(where + " sequence is not an object");
  Sequence q;
  q.count = integer(*s, "count", 1, 1, 100000);
  q.start = integer(*s, "start", 1, 0, 1 << 24);
  q.digits = integer(*s, "digits", 0, 0, 16);
  // The upper bound is the count just read, so "count" has to be read first; with a count of 5 the
  // setup frame may be 0 to 4.
  q.setupIndex = integer(*s, "setup", 0, 0, q.count - 1);
  return q;
}

// Tells the two layouts apart by length alone: exactly vertexFloats numbers means plain x, y
// pairs, anything else is parsed as weighted. A vertex with one bone already takes five floats
// where a plain one takes two. The caller must therefore know the vertex count beforehand, from
// "vertexCount" or from the uvs.
void AttachmentReader::readVertices(const json& map, VertexAttachment& a, int vertexFloats, const std::string& where) {
  const json* v = member(map, "vertices");
  if (!v) fail(where + " has no vertices");
  std::vector<float> raw = floats(*v, where, "vertices");
  a.worldVerticesLength = vertexFloats;
  if (static_cast<int>(raw.size()) == vertexFloats) {
    for (float& f : raw) f *= scale_;
    a.vertices = std::move(raw);
    return;
  }
  // Weighted: per vertex a bone count, then (bone, x, y, weight) per bone.
  const int boneCount = static_cast<int>(d_.bones.size());
  size_t i = 0;
  // Splits the mixed list in two: counts and bone indices go to `bones`, positions and weights to
  // `vertices`. For example 1, 5, 10, 20, 1 at scale 0.5 adds 1, 5 to `bones` and 5, 10, 1 to
  // `vertices`.
  for (int vertex = 0; vertex < vertexFloats / 2; ++vertex) {
    if (i >= raw.size()) fail(where + " has too few vertices");
    float n = raw[i++];
    // The range is tested before the cast, since converting a float that does not fit an int is
    // undefined. The second half refuses fractions such as 1.5.
    if (!(n >= 0 && n <= boneCount) || n != static_cast<int>(n)) fail(where + " has a bad bone count in its vertices");
    a.bones.push_back(static_cast<int>(n));
    for (int k = 0; k < static_cast<int>(n); ++k) {
      // Checks for all four floats of the influence at once, so the reads up to raw[i + 3] stay
      // inside the list.
      if (i + 4 > raw.size()) fail(where + " has too few vertices");
      float bone = raw[i];
      if (!(bone >= 0 && bone < boneCount) || bone != static_cast<int>(bone))
        fail(where + " weights a bone that does not exist");
      a.bones.push_back(static_cast<int>(bone));
      a.vertices.push_back(raw[i + 1] * scale_);
      a.vertices.push_back(raw[i + 2] * scale_);
      // The weight is a share, not a length, so it is not scaled.
      a.vertices.push_back(raw[i + 3]);
      i += 4;
    }
  }
  // Numbers left over mean the vertex count and the list disagree.
  if (i != raw.size()) fail(where + " has more vertices than it counts");
}

// Fields a type doesn't find fall back to the defaults given here; the name falls back to the skin
// key and the image path to the name. The early return in each branch leaves the end of the
// function to unknown types.
std::unique_ptr<Attachment> AttachmentReader::read(const json& map, const std::string& key, const std::string& skin,
                                                   int slot, const std::string& where) {
  const std::string type = str(map, "type", "region");
  const std::string name = str(map, "name", key);
  if (type == "region") {
    auto r = std::make_unique<RegionAttachment>();
    r->name = name;
    r->path = str(map, "path", name);
    r->x = num(map, "x", 0) * scale_;
    r->y = num(map, "y", 0) * scale_;
    r->rotation = num(map, "rotation", 0);
    r->scaleX = num(map, "scaleX", 1);
    r->scaleY = num(map, "scaleY", 1);
    r->width = num(map, "width", 32) * scale_;
    r->height = num(map, "height", 32) * scale_;
    r->color = colorOf(map, where);
    r->sequence = readSequence(map, where);
    if (r->sequence) {
      // Each frame copies the finished region, so this has to follow all the assignments above.
      // The copies get no sequence or frames of their own, so asking one for a frame returns
      // itself, and they are not numbered because timelines refer to the owning region.
      for (int i = 0; i < r->sequence->count; ++i) {
        auto f = std::make_unique<RegionAttachment>();
        f->name = r->name;
        f->path = r->sequence->framePath(r->path, i);
        f->x = r->x, f->y = r->y, f->rotation = r->rotation, f->scaleX = r->scaleX, f->scaleY = r->scaleY;
        f->width = r->width, f->height = r->height, f->color = r->color;
        r->frames.push_back(std::move(f));
      }
    }
    // A region has no id field; the number is kept in ids_, where readTimelines looks it up for
    // sequence keys.
    number(r.get());
    return r;
  }
  if (type == "boundingbox") {
    auto bb = std::make_unique<BoundingBoxAttachment>();
    bb->name = name;
    readVertices(map, *bb, integer(map, "vertexCount", 0, 0, 1 << 16) * 2, where);
    bb->color = colorOf(map, where);
    bb->id = number(bb.get());
    return bb;
  }
  if (type == "mesh" || type == "linkedmesh") {
    auto m = std::make_unique<MeshAttachment>();
    m->name = name;
    m->path = str(map, "path", name);
    m->color = colorOf(map, where);
    m->width = num(map, "width", 0) * scale_;
    m->height = num(map, "height", 0) * scale_;
    m->sequence = readSequence(map, where);
    // Numbered before the linked mesh branch returns, so linked meshes have their own ids as well.
    m->id = number(m.get());
    if (type == "linkedmesh") {
      std::string parent = str(map, "parent");
      if (parent.empty()) fail(where + " names no parent mesh");
      auto inherit = map.find("timelines");
      // Only an explicit false turns inheritance off; a missing or non-boolean "timelines" counts
      // as true.
      bool timelines = inherit == map.end() || !inherit->is_boolean() || inherit->get<bool>();
      // Queues the raw pointer, which stays good when the unique_ptr is moved to the caller. The
      // mesh must stay alive until resolveLinkedMeshes has run, and has no vertices before then.
      linked_.push_back({m.get(), str(map, "skin", "default"), parent, where, slot, timelines});
      return m;
    }
    const json* uvs = member(map, "uvs");
    if (!uvs) fail(where + " has no uvs");
    m->uvs = floats(*uvs, where, "uvs");
    // At most 65535 vertices, so the highest triangle index is 65534 and fits an unsigned short.
    if (m->uvs.size() % 2 || m->uvs.size() > 2 * 65535) fail(where + " has an odd number of uvs");
    const int vertexCount = static_cast<int>(m->uvs.size() / 2);
    readVertices(map, *m, vertexCount * 2, where);
    const json* tris = member(map, "triangles");
    if (!tris) fail(where + " has no triangles");
    m->triangles = indices(*tris, vertexCount, where, "triangles");
    if (m->triangles.size() % 3) fail(where + " has a triangle list not in threes");
    // The file counts hull vertices while the field counts floats: a hull of 4 is stored as 8.
    m->hullLength = integer(map, "hull", 0, 0, vertexCount) * 2;
    // Edges name vertices by their first float (twice the index).
    if (const json* e = member(map, "edges")) m->edges = indices(*e, vertexCount * 2, where, "edges");
    return m;
  }
  if (type == "path") {
    auto p = std::make_unique<PathAttachment>();
    p->name = name;
    p->closed = map.value("closed", false);
    p->constantSpeed = map.value("constantSpeed", true);
    const int vertexCount = integer(map, "vertexCount", 0, 0, 1 << 16);
    // Each curve owns three vertices, so 6 vertices make two curves and, as checked below, need
    // two lengths.
    if (vertexCount < 3 || vertexCount % 3) fail(where + " has path vertices that do not come in threes");
    readVertices(map, *p, vertexCount * 2, where);
    if (const json* l = member(map, "lengths")) p->lengths = floats(*l, where, "lengths");
    // Curve lengths are distances, so they take the same scale as the vertices.
    for (float& f : p->lengths) f *= scale_;
    if (static_cast<int>(p->lengths.size()) != vertexCount / 3) fail(where + " has one length per curve missing");
    p->color = colorOf(map, where);
    p->id = number(p.get());
    return p;
  }
  if (type == "point") {
    auto p = std::make_unique<PointAttachment>();
    p->name = name;
    p->x = num(map, "x", 0) * scale_;
    p->y = num(map, "y", 0) * scale_;
    p->rotation = num(map, "rotation", 0);
    p->color = colorOf(map, where);
    return p;
  }
  if (type == "clipping") {
    auto c = std::make_unique<ClippingAttachment>();
    c->name = name;
    readVertices(map, *c, integer(map, "vertexCount", 0, 0, 1 << 16) * 2, where);
    std::string end = str(map, "end");
    // With no "end", endSlot keeps its -1 and clipping runs to the end of the draw order.
    if (!end.empty()) {
      const SlotData* s = d_.findSlot(end);
      if (!s) fail(where + " ends at unknown slot \"" + end + "\"");
      c->endSlot = s->index;
    }
    c->color = colorOf(map, where);
    c->id = number(c.get());
    return c;
  }
  // Not an error: the caller receives null and the kind is tallied for the log.
  skipped_["attachments of type \"" + type + "\""]++;
  return nullptr;
}

// If C links to B and B to A, which has its own geometry, B is filled first and C once B has left
// the queue, in the same pass or the next depending on their order.
void AttachmentReader::resolveLinkedMeshes() {
  // A linked mesh may name another linked mesh as its parent: resolve in passes, each
  // taking the meshes whose parent already has its geometry.
  while (!linked_.empty()) {
    size_t before = linked_.size();
    for (auto it = linked_.begin(); it != linked_.end();) {
      const Linked& l = *it;
      const Skin* skin = l.skin == "default" ? d_.defaultSkin.get() : d_.findSkin(l.skin);
      if (!skin) fail(l.where + " names unknown skin \"" + l.skin + "\"");
      const Attachment* a = skin->find(l.slot, l.parent);
      if (!a || a->type != AttachmentType::Mesh) fail(l.where + " names unknown parent mesh \"" + l.parent + "\"");
      const auto* parent = static_cast<const MeshAttachment*>(a);
      bool pending = false;
      // A parent still in the queue has no geometry to copy yet. A mesh naming itself is also
      // found here, so it never resolves and ends in the circle error.
      for (const Linked& other : linked_) pending |= other.mesh == parent;
      if (pending) {
        ++it;
        continue;
      }
      MeshAttachment& m = *l.mesh;
      m.parentMesh = parent;
      m.bones = parent->bones;
      m.vertices = parent->vertices;
      m.worldVerticesLength = parent->worldVerticesLength;
      m.uvs = parent->uvs;
      m.triangles = parent->triangles;
      m.hullLength = parent->hullLength;
      m.edges = parent->edges;
      m.timelineAttachment = l.inheritTimelines ? parent : &m;
      // Erasing invalidates `l`, so this has to be its last use; the returned iterator already
      // points at the next entry.
      it = linked_.erase(it);
    }
    // A pass that removed nothing would repeat forever, since the remaining meshes wait only on
    // each other.
    if (linked_.size() == before) fail(linked_.front().where + " is linked in a circle");
  }
}

// ---- timelines ---------------------------------------------------------------------------

void AttachmentReader::readTimelines(const json& attachments, Animation& anim, const std::string& where) {
  if (!attachments.is_object()) fail(where + " attachments are not an object");
  for (auto sk = attachments.begin(); sk != attachments.end(); ++sk) {
    const Skin* skin = sk.key() == "default" ? d_.defaultSkin.get() : d_.findSkin(sk.key());
    if (!skin) fail(where + " names unknown skin \"" + sk.key() + "\"");
    if (!sk.value().is_object()) fail(where + " skin \"" + sk.key() + "\" is not an object");
    for (auto sl = sk.value().begin(); sl != sk.value().end(); ++sl) {
      const SlotData* slot = d_.findSlot(sl.key());
      if (!slot) fail(where + " names unknown slot \"" + sl.key() + "\"");
      if (!sl.value().is_object()) fail(where + " slot \"" + sl.key() + "\" is not an object");
      for (auto at = sl.value().begin(); at != sl.value().end(); ++at) {
        const Attachment* a = skin->find(slot->index, at.key());
        const std::string w = where + " attachment \"" + at.key() + "\"";
        if (!a) fail(w + " is not in skin \"" + sk.key() + "\"");
        if (!at.value().is_object()) fail(w + " is not an object");
        for (auto tl = at.value().begin(); tl != at.value().end(); ++tl) {
          const json& keys = tl.value();
          if (!keys.is_array()) fail(w + " " + tl.key() + " keys are not a list");
          // Skipped here so that the key readers can count on at least one key.
          if (keys.empty()) continue;
          if (tl.key() == "deform") {
            // Regions and points are the two types not derived from VertexAttachment, so ruling
            // them out makes the cast below valid.
            if (a->type == AttachmentType::Point || a->type == AttachmentType::Region)
              fail(w + " deforms an attachment without vertices");
            readDeform(keys, static_cast<const VertexAttachment&>(*a), slot->index, anim, w);
          } else if (tl.key() == "sequence") {
            auto it = ids_.find(a);
            if (it == ids_.end()) fail(w + " has sequence keys but no sequence");
            readSequenceKeys(keys, *a, it->second, slot->index, anim, w);
          } else {
            skipped_["attachment timelines \"" + tl.key() + "\""]++;
          }
        }
      }
    }
  }
}

// Expands every key to full length. Plain attachments store finished positions, weighted ones an
// x, y offset per influence, the two forms computeWorldVertices expects in a slot's deform.
void AttachmentReader::readDeform(const json& keys, const VertexAttachment& a, int slot, Animation& anim,
                                  const std::string& where) {
  const bool weighted = a.weighted();
  // Weighted vertices hold three floats per influence but offsets only two: 4 influences are 12
  // floats and give a length of 8.
  const size_t length = weighted ? a.vertices.size() / 3 * 2 : a.vertices.size();
  Timeline t;
  t.type = TimelineType::Deform;
  t.target = slot;
  t.attachment = &a;
  const int n = static_cast<int>(keys.size());
  t.begin(n, 0);
  t.vertices.resize(n);
  for (int f = 0; f < n; ++f) {
    const json& k = keys[f];
    if (!k.is_object()) fail(where + " has a deform key that is not an object");
    float time = num(k, "time", 0);
    t.frames[f] = time;
    std::vector<float>& out = t.vertices[f];
    const json* v = member(k, "vertices");
    if (!v) {
      // A key without vertices means the undeformed shape: zero offsets when weighted, the
      // original positions when plain.
      out = weighted ? std::vector<float>(length, 0.f) : a.vertices;
    } else {
      std::vector<float> given = floats(*v, where, "deform vertices");
      int offset = integer(k, "offset", 0, 0, static_cast<int>(length));
      if (offset + given.size() > length) fail(where + " deforms more vertices than it has");
      // Keys may list only a changed stretch from "offset"; the floats around it stay zero, which
      // means no change.
      out.assign(length, 0.f);
      for (size_t i = 0; i < given.size(); ++i) out[offset + i] = given[i] * scale_;
      // Turns offsets into positions: at scale 0.5 a given 2 on a vertex coordinate of 10 becomes
      // 11.
      if (!weighted)
        for (size_t i = 0; i < length; ++i) out[i] += a.vertices[i];
    }
    if (f + 1 < n)
      if (const json* curve = member(k, "curve")) readCurve(*curve, t, f, 0, time, num(keys[f + 1], "time", 0), 0, 1, 1);
  }
  // Each number owns two ids, the even step for deform and the next for sequence: number 3 gives
  // firstPropertyId + 6 and + 7.
  t.propertyIds[0] = firstPropertyId + 2 * a.id;
  finishTimeline(anim, std::move(t));
}

void AttachmentReader::readSequenceKeys(const json& keys, const Attachment& a, int id, int slot, Animation& anim,
                                        const std::string& where) {
  Timeline t;
  t.type = TimelineType::Sequence;
  t.target = slot;
  t.attachment = &a;
  const int n = static_cast<int>(keys.size());
  t.begin(n, 2);
  for (int f = 0; f < n; ++f) {
    const json& k = keys[f];
    if (!k.is_object()) fail(where + " has a sequence key that is not an object");
    std::string mode = str(k, "mode", "hold");
    int m = 0;
    while (m < 7 && mode != kModes[m]) ++m;
    if (m == 7) fail(where + " has unknown sequence mode \"" + mode + "\"");
    // Packs index and mode into one float, the mode in the low four bits: index 3 with "pingpong",
    // mode 3, is stored as 51. Reordering kModes would change the meaning of stored values.
    float values[2] = {static_cast<float>(integer(k, "index", 0, 0, 1 << 20) * 16 + m), num(k, "delay", 0)};
    t.setFrame(f, num(k, "time", 0), values);
  }
  t.propertyIds[0] = firstPropertyId + 2 * id + 1;
  finishTimeline(anim, std::move(t));
}

}  // namespace skel
