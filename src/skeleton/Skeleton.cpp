/*
 * Poses a figure's bones from shared data, lets constraints adjust them, and places a picture for
 * each visible region. A pass walks a prepared list of steps: a bone step builds a world matrix
 * from the applied transform and the parent's matrix, a constraint step hands over to that
 * constraint, and drawing follows if an image factory is set. pass_ tells whether a bone was
 * already posed in this pass, so a first visit starts from the local values and a later one from
 * what a constraint left. Bones and slots are linked by raw pointers into the skeleton's vectors,
 * whose sizes must stay fixed after construction.
 */
#include "skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "skeleton/VertexDraw.h"

namespace skel {

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kDegRad = kPi / 180.f;
constexpr float kRadDeg = 180.f / kPi;
float cosDeg(float deg) { return std::cos(deg * kDegRad); }
float sinDeg(float deg) { return std::sin(deg * kDegRad); }
float atan2Deg(float y, float x) { return std::atan2(y, x) * kRadDeg; }
// A float's bits (the web build's C++ library has no std::bit_cast).
uint32_t bitsOf(float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}
}  // namespace

// ---- SkeletonData and Skin -----------------------------------------------------------------

const Attachment* Skin::find(int slot, std::string_view key) const {
  if (slot < 0 || slot >= static_cast<int>(slots_.size())) return nullptr;
  auto it = slots_[slot].find(key);
  return it == slots_[slot].end() ? nullptr : it->second.get();
}

// The slot must already be in the table. A key used before gets the new attachment and the old one
// is freed, so no slot may still point to it.
void Skin::add(int slot, std::string key, std::unique_ptr<Attachment> a) {
  slots_[slot][std::move(key)] = std::move(a);
}

const BoneData* SkeletonData::findBone(std::string_view name) const {
  for (const auto& b : bones)
    if (b.name == name) return &b;
  return nullptr;
}

const SlotData* SkeletonData::findSlot(std::string_view name) const {
  for (const auto& s : slots)
    if (s.name == name) return &s;
  return nullptr;
}

const Skin* SkeletonData::findSkin(std::string_view name) const {
  for (const auto& s : skins)
    if (s->name == name) return s.get();
  // The default skin is looked at last, so a listed skin of the same name wins.
  if (defaultSkin && defaultSkin->name == name) return defaultSkin.get();
  return nullptr;
}

const Animation* SkeletonData::findAnimation(std::string_view name) const {
  for (const auto& a : animations)
    if (a->name == name) return a.get();
  return nullptr;
}

const ConstraintData* SkeletonData::findConstraint(ConstraintKind kind, std::string_view name) const {
  for (const auto& c : constraints)
    if (c->kind == kind && c->name == name) return c.get();
  return nullptr;
}

// ---- Bone ----------------------------------------------------------------------------------

void Bone::setToSetupPose() {
  x = data->x;
  y = data->y;
  rotation = data->rotation;
  scaleX = data->scaleX;
  scaleY = data->scaleY;
  shearX = data->shearX;
  shearY = data->shearY;
  setInherit(data->inherit);
}

void Bone::updateWorldTransform(const Skeleton& skeleton) {
  updateWorldTransformWith(skeleton, x, y, rotation, scaleX, scaleY, shearX, shearY);
}

// Marks the bone as posed in the present pass with nothing pending, so updateFromApplied reads
// exactly the values given here, and a later step of the same pass keeps them instead of starting
// from the local transform.
void Bone::updateWorldTransformWith(const Skeleton& skeleton, float x, float y, float rotation, float scaleX,
                                    float scaleY, float shearX, float shearY) {
  ax = x;
  ay = y;
  arotation = rotation;
  ascaleX = scaleX;
  ascaleY = scaleY;
  ashearX = shearX;
  ashearY = shearY;
  appliedPass_ = skeleton.pass_;
  appliedPending_ = false;
  updateFromApplied(skeleton);
}

// The cosines and sines of the bone's x and y axis angles, worked out again only when the
// rotation or shear changed (compared bit for bit, so the result is always the same).
inline void Bone::axisTerms(float rotation, float shearX, float shearY) {
  if (bitsOf(rotation) == bitsOf(termRotation_) && bitsOf(shearX) == bitsOf(termShearX_) &&
      bitsOf(shearY) == bitsOf(termShearY_))
    return;
  newAxisTerms(rotation, shearX, shearY);
}

void Bone::newAxisTerms(float rotation, float shearX, float shearY) {
  termRotation_ = rotation;
  termShearX_ = shearX;
  termShearY_ = shearY;
  // With no shear the y axis stands 90 degrees ahead of the x axis; each shear turns its own axis
  // only.
  float rx = (rotation + shearX) * kDegRad, ry = (rotation + 90 + shearY) * kDegRad;
#ifdef __GLIBC__
  // What the compiler makes of the sines and cosines below, written straight into place.
  ::sincosf(rx, &sinX_, &cosX_);
  ::sincosf(ry, &sinY_, &cosY_);
#else
  cosX_ = std::cos(rx);
  sinX_ = std::sin(rx);
  cosY_ = std::cos(ry);
  sinY_ = std::sin(ry);
#endif
}

// The common case, kept small: a bone that takes all of its parent's transform.
[[gnu::always_inline]] inline void Bone::updateNormal() {
  axisTerms(arotation, ashearX, ashearY);
  // The parent must have been posed before this, as its matrix is read as it stands. The product
  // is parent times local: under a parent turned 90 degrees (pa 0, pb -1, pc 1, pd 0) an offset of
  // (5, 0) becomes (0, 5).
  const float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
  worldX = pa * ax + pb * ay + parent->worldX;
  worldY = pc * ax + pd * ay + parent->worldY;
  const float la = cosX_ * ascaleX, lb = cosY_ * ascaleY;
  const float lc = sinX_ * ascaleX, ld = sinY_ * ascaleY;
  a = pa * la + pb * lc;
  b = pa * lb + pb * ld;
  c = pc * la + pd * lc;
  d = pc * lb + pd * ld;
}

void Bone::updateFromApplied(const Skeleton& skeleton) {
  // A transform left pending by a constraint has to be worked out first, as both paths below read
  // the applied values.
  ensureApplied();
  if (normal_) updateNormal();
  else updateOther(skeleton);
}

void Bone::updateOther(const Skeleton& skeleton) {
  const float x = ax, y = ay, rotation = arotation, scaleX = ascaleX, scaleY = ascaleY, shearX = ashearX,
              shearY = ashearY;
  const float sx = skeleton.scaleX(), sy = skeleton.scaleY();
  // A root has the skeleton's scale and position in place of a parent's matrix. sx goes to the x
  // row (a, b) and sy to the y row (c, d), so a negative sx mirrors the figure left to right.
  if (!parent) {
    axisTerms(rotation, shearX, shearY);
    a = cosX_ * scaleX * sx;
    b = cosY_ * scaleY * sx;
    c = sinX_ * scaleX * sy;
    d = sinY_ * scaleY * sy;
    worldX = x * sx + skeleton.x;
    worldY = y * sy + skeleton.y;
    return;
  }
  float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
  // The position follows the parent's full matrix in each mode; the modes differ only in how the
  // axes are built.
  worldX = pa * x + pb * y + parent->worldX;
  worldY = pc * x + pd * y + parent->worldY;

  switch (inherit) {
    case Inherit::Normal: {
      axisTerms(rotation, shearX, shearY);
      float la = cosX_ * scaleX, lb = cosY_ * scaleY;
      float lc = sinX_ * scaleX, ld = sinY_ * scaleY;
      a = pa * la + pb * lc;
      b = pa * lb + pb * ld;
      c = pc * la + pd * lc;
      d = pc * lb + pd * ld;
      // Returns past the scaling at the end: the parent's matrix already carries the skeleton's
      // scale, while the modes that break out have left it out or divided it away.
      return;
    }
    case Inherit::OnlyTranslation: {
      axisTerms(rotation, shearX, shearY);
      a = cosX_ * scaleX;
      b = cosY_ * scaleY;
      c = sinX_ * scaleX;
      d = sinY_ * scaleY;
      break;
    }
    case Inherit::NoRotationOrReflection: {
      float isx = 1 / sx, isy = 1 / sy;
      pa *= isx;
      pc *= isy;
      float s = pa * pa + pc * pc, prx;
      if (s > 0.0001f) {
        // s becomes the parent's area over the squared length of its x axis, and the new y axis is
        // the x axis turned a quarter and scaled by s. A parent scaled (2, 3) gives 6 / 4 = 1.5
        // and pd = 2 * 1.5 = 3; scaled (2, -3) it gives the same, as the absolute value drops the
        // reflection.
        s = std::fabs(pa * pd * isy - pb * isx * pc) / s;
        pb = pc * s;
        pd = pa * s;
        prx = atan2Deg(pc, pa);
      } else {
        pa = 0;
        pc = 0;
        prx = 90 - atan2Deg(pd, pb);
      }
      // The parent's rotation is subtracted here and its matrix adds it again below, so under an
      // evenly scaled parent the two cancel and only the scale stays.
      float rx = (rotation + shearX - prx) * kDegRad, ry = (rotation + shearY - prx + 90) * kDegRad;
      float la = std::cos(rx) * scaleX, lb = std::cos(ry) * scaleY;
      float lc = std::sin(rx) * scaleX, ld = std::sin(ry) * scaleY;
      a = pa * la - pb * lc;
      b = pa * lb - pb * ld;
      c = pc * la + pd * lc;
      d = pc * lb + pd * ld;
      break;
    }
    case Inherit::NoScale:
    case Inherit::NoScaleOrReflection: {
      float r = rotation * kDegRad;
      float cs = std::cos(r), sn = std::sin(r);
      // za and zc are where the bone's x direction ends up under the parent; bringing them to
      // length 1 keeps the direction and drops the scale.
      float za = (pa * cs + pb * sn) / sx;
      float zc = (pc * cs + pd * sn) / sy;
      float s = std::sqrt(za * za + zc * zc);
      // Near zero s is left as it is, which avoids dividing by 0.
      if (s > 0.00001f) s = 1 / s;
      za *= s;
      zc *= s;
      s = std::sqrt(za * za + zc * zc);
      // Only NoScale keeps a parent's mirroring. A negative determinant means mirrored, but a
      // skeleton flipped on one axis makes that sign by itself, so the two are compared: with sx
      // -1, sy 1 and a negative determinant s stays positive.
      if (inherit == Inherit::NoScale && ((pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0)))) s = -s;
      r = kPi / 2 + std::atan2(zc, za);
      float zb = std::cos(r) * s, zd = std::sin(r) * s;
      float la = cosDeg(shearX) * scaleX, lb = cosDeg(90 + shearY) * scaleY;
      float lc = sinDeg(shearX) * scaleX, ld = sinDeg(90 + shearY) * scaleY;
      a = za * la + zb * lc;
      b = za * lb + zb * ld;
      c = zc * la + zd * lc;
      d = zc * lb + zd * ld;
      break;
    }
  }
  a *= sx;
  b *= sx;
  c *= sy;
  d *= sy;
}

// The applied transform is worked out only when something reads it (a later constraint, or
// the bone posed again in the same pass): most bones a constraint moves are read by nobody
// before the next pass starts them from their local transforms. What it needs is kept as it
// stood, so the values are the very ones working them out at once would give.
void Bone::updateAppliedTransform(const Skeleton& skeleton) {
  // Marking the pass makes a second visit in updateWorldTransform work from the constraint's
  // result instead of loading the local values over it.
  appliedPass_ = skeleton.pass_;
  appliedPending_ = true;
  // Held by pointer, so the skeleton must still exist when computeApplied runs.
  pendingSkeleton_ = &skeleton;
  float* p = pending_;
  p[0] = a, p[1] = b, p[2] = c, p[3] = d, p[4] = worldX, p[5] = worldY;
  if (parent) p[6] = parent->a, p[7] = parent->b, p[8] = parent->c, p[9] = parent->d, p[10] = parent->worldX, p[11] = parent->worldY;
}

// Works the bone's local values back from the saved world matrices. The shear is put wholly in
// ashearY and ashearX becomes 0, so the split between rotation and shear can differ from the one
// the bone was posed with.
void Bone::computeApplied() {
  appliedPending_ = false;
  const Skeleton& skeleton = *pendingSkeleton_;
  const float* p = pending_;
  const float a = p[0], b = p[1], c = p[2], d = p[3], worldX = p[4], worldY = p[5];
  if (!parent) {
    ax = worldX - skeleton.x;
    ay = worldY - skeleton.y;
    arotation = atan2Deg(c, a);
    ascaleX = std::sqrt(a * a + c * c);
    ascaleY = std::sqrt(b * b + d * d);
    ashearX = 0;
    ashearY = atan2Deg(a * b + c * d, a * d - b * c);
    return;
  }
  float pa = p[6], pb = p[7], pc = p[8], pd = p[9];
  // The inverse of the parent's 2x2 part, which needs a determinant other than 0. Under a parent
  // scaled by 2, pid is 1 / 4 and ia is 0.5, so a world distance of 10 along x becomes an ax of 5.
  float pid = 1 / (pa * pd - pb * pc);
  float ia = pd * pid, ib = pb * pid, ic = pc * pid, id = pa * pid;
  float dx = worldX - p[10], dy = worldY - p[11];
  ax = dx * ia - dy * ib;
  ay = dy * id - dx * ic;
  float ra, rb, rc, rd;
  if (inherit == Inherit::OnlyTranslation) {
    ra = a, rb = b, rc = c, rd = d;
  } else {
    const float sx = skeleton.scaleX(), sy = skeleton.scaleY();
    switch (inherit) {
      case Inherit::NoRotationOrReflection: {
        float s = std::fabs(pa * pd - pb * pc) / (pa * pa + pc * pc);
        float sa = pa / sx, sc = pc / sy;
        pb = -sc * s * sx;
        pd = sa * s * sy;
        pid = 1 / (pa * pd - pb * pc);
        ia = pd * pid;
        ib = pb * pid;
        break;
      }
      case Inherit::NoScale:
      case Inherit::NoScaleOrReflection: {
        float cs = cosDeg(rotation), sn = sinDeg(rotation);
        pa = (pa * cs + pb * sn) / sx;
        pc = (pc * cs + pd * sn) / sy;
        float s = std::sqrt(pa * pa + pc * pc);
        if (s > 0.00001f) s = 1 / s;
        pa *= s;
        pc *= s;
        s = std::sqrt(pa * pa + pc * pc);
        // pid still comes from the parent's full matrix here and has the sign of its determinant,
        // so this test has to run before pid is worked out again.
        if (inherit == Inherit::NoScale && (pid < 0) != ((sx < 0) != (sy < 0))) s = -s;
        float r = kPi / 2 + std::atan2(pc, pa);
        pb = std::cos(r) * s;
        pd = std::sin(r) * s;
        pid = 1 / (pa * pd - pb * pc);
        ia = pd * pid;
        ib = pb * pid;
        ic = pc * pid;
        id = pa * pid;
        break;
      }
      default:
        break;
    }
    // With the parent divided out, the bone's x axis is in (ra, rc) and its y axis in (rb, rd).
    ra = ia * a - ib * c;
    rb = ia * b - ib * d;
    rc = id * c - ic * a;
    rd = id * d - ic * b;
  }
  ashearX = 0;
  ascaleX = std::sqrt(ra * ra + rc * rc);
  if (ascaleX > 0.0001f) {
    float det = ra * rd - rb * rc;
    ascaleY = det / ascaleX;
    ashearY = -atan2Deg(ra * rb + rc * rd, det);
    arotation = atan2Deg(rc, ra);
  } else {
    ascaleX = 0;
    ascaleY = std::sqrt(rb * rb + rd * rd);
    ashearY = 0;
    arotation = 90 - atan2Deg(rd, rb);
  }
}

float Bone::worldRotationX() const { return atan2Deg(c, a); }
float Bone::worldRotationY() const { return atan2Deg(d, b); }
float Bone::worldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::worldScaleY() const { return std::sqrt(b * b + d * d); }

void Bone::localToWorld(float lx, float ly, float& wx, float& wy) const {
  wx = lx * a + ly * b + worldX;
  wy = lx * c + ly * d + worldY;
}

void Bone::worldToLocal(float wx, float wy, float& lx, float& ly) const {
  float det = a * d - b * c;
  // A collapsed bone has no inverse; each point then maps to the bone's origin.
  if (det == 0) {
    lx = ly = 0;
    return;
  }
  float inv = 1 / det, px = wx - worldX, py = wy - worldY;
  lx = (px * d * inv - py * b * inv);
  ly = (py * a * inv - px * c * inv);
}

// ---- Slot ----------------------------------------------------------------------------------

void Slot::setToSetupPose(const Skeleton& skeleton) {
  color = data->color;
  dark = data->dark;
  deform.clear();
  sequenceIndex = -1;
  // The lookup goes through the skeleton so that its current skin is tried before the default one.
  // A name that neither has leaves the slot empty.
  attachment = data->hasAttachment ? skeleton.getAttachment(data->index, data->attachmentName) : nullptr;
}

// ---- Skeleton ------------------------------------------------------------------------------

Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data)
    : data_(std::move(data)), vertexDraw_(std::make_shared<VertexDraw>()) {
  // Sized once, before a pointer is taken: parents, children, slots and constraints point into
  // these vectors, and growing one later would leave them dangling.
  bones.resize(data_->bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    bones[i].data = &data_->bones[i];
    int p = data_->bones[i].parent;
    bones[i].parent = p >= 0 ? &bones[p] : nullptr;
    bones[i].setInherit(data_->bones[i].inherit);
    if (p >= 0) bones[p].children.push_back(&bones[i]);
  }
  slots.resize(data_->slots.size());
  drawOrder.resize(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    slots[i].data = &data_->slots[i];
    slots[i].bone = &bones[data_->slots[i].bone];
    drawOrder[i] = &slots[i];
  }
  constraints.reserve(data_->constraints.size());
  for (const auto& c : data_->constraints) constraints.push_back(c->create(*this));
  byOrder_.reserve(constraints.size());
  for (auto& c : constraints) byOrder_.push_back(c.get());
  // byOrder_ only borrows the constraints. The stable sort keeps those of equal order in the order
  // of the data, so the result doesn't vary between runs.
  std::stable_sort(byOrder_.begin(), byOrder_.end(),
                   [](const Constraint* l, const Constraint* r) { return l->order() < r->order(); });
  setToSetupPose();
  updateCache();
}

Constraint* Skeleton::findConstraint(ConstraintKind kind, std::string_view name) {
  for (auto& c : constraints)
    if (c->kind() == kind && c->name() == name) return c.get();
  return nullptr;
}

Bone* Skeleton::findBone(std::string_view name) {
  for (auto& b : bones)
    if (b.data->name == name) return &b;
  return nullptr;
}

Slot* Skeleton::findSlot(std::string_view name) {
  for (auto& s : slots)
    if (s.data->name == name) return &s;
  return nullptr;
}

void Skeleton::setToSetupPose() {
  setBonesToSetupPose();
  setSlotsToSetupPose();
}

// Constraint settings count as part of the bone pose and go back here too, while slots and draw
// order are left alone.
void Skeleton::setBonesToSetupPose() {
  for (auto& b : bones) b.setToSetupPose();
  for (auto& c : constraints) c->setToSetupPose();
}

void Skeleton::setSlotsToSetupPose() {
  for (size_t i = 0; i < slots.size(); ++i) {
    drawOrder[i] = &slots[i];
    slots[i].setToSetupPose(*this);
  }
}

void Skeleton::setSkin(const Skin* newSkin) {
  if (newSkin == skin_) return;
  if (newSkin) {
    if (skin_) {
      for (int s = 0; s < skin_->slotCount() && s < static_cast<int>(slots.size()); ++s) {
        // A slot changes only if it still shows the old skin's attachment and the new skin has the
        // same key; otherwise it keeps what it shows, such as an attachment set by hand.
        for (const auto& [key, att] : skin_->slot(s)) {
          if (slots[s].attachment != att.get()) continue;
          if (const Attachment* a = newSkin->find(s, key)) setSlotAttachment(slots[s], a);
        }
      }
    } else {
      // With no skin before, each slot takes the new skin's version of its setup attachment where
      // there is one.
      for (auto& slot : slots) {
        if (!slot.data->hasAttachment) continue;
        if (const Attachment* a = newSkin->find(slot.data->index, slot.data->attachmentName))
          setSlotAttachment(slot, a);
      }
    }
  }
  // Passing null only clears the skin; slots keep their attachments. updateCache has to come after
  // this line, since skin-only bones and constraints depend on the skin in use.
  skin_ = newSkin;
  updateCache();
}

bool Skeleton::setSkin(std::string_view name) {
  const Skin* s = data_->findSkin(name);
  if (!s) return false;
  setSkin(s);
  return true;
}

const Attachment* Skeleton::getAttachment(int slot, std::string_view key) const {
  // The current skin covers the default one key by key: a key it lacks still resolves from the
  // default skin.
  if (skin_)
    if (const Attachment* a = skin_->find(slot, key)) return a;
  if (data_->defaultSkin) return data_->defaultSkin->find(slot, key);
  return nullptr;
}

const Attachment* Skeleton::getAttachment(std::string_view slot, std::string_view key) const {
  const SlotData* s = data_->findSlot(slot);
  return s ? getAttachment(s->index, key) : nullptr;
}

bool Skeleton::setAttachment(std::string_view slot, std::string_view key) {
  Slot* s = findSlot(slot);
  if (!s) return false;
  const Attachment* a = getAttachment(s->data->index, key);
  if (!a) return false;
  setSlotAttachment(*s, a);
  return true;
}

void Skeleton::setSlotAttachment(Slot& slot, const Attachment* attachment) {
  // Setting the same attachment again keeps the deform and the sequence frame.
  if (slot.attachment == attachment) return;
  // Deformed vertices carry over only to an attachment keyed by the same deform timelines.
  auto keyedBy = [](const Attachment* a) -> const Attachment* {
    // Region and point attachments have no timelineAttachment, so they must be sorted out before
    // the cast below.
    if (!a || a->type == AttachmentType::Region || a->type == AttachmentType::Point) return a;
    return static_cast<const VertexAttachment*>(a)->timelineAttachment;
  };
  if (!attachment || !slot.attachment || keyedBy(attachment) != keyedBy(slot.attachment) ||
      attachment->type == AttachmentType::Region || attachment->type == AttachmentType::Point)
    slot.deform.clear();
  slot.sequenceIndex = -1;
  slot.attachment = attachment;
}

const BoundingBoxAttachment* Skeleton::boundingBox(std::string_view slot, std::string_view key) const {
  const Attachment* a = getAttachment(slot, key);
  return a && a->type == AttachmentType::BoundingBox ? static_cast<const BoundingBoxAttachment*>(a) : nullptr;
}

void Skeleton::updateWorldTransform(Physics physics) {
  // Bones are posed from their applied transforms, which start each pass as the local ones:
  // a bone posed again after a constraint moved it keeps what the constraint did.
  ++pass_;
  for (const UpdateOrder::Step& step : steps_) {
    if (Bone* b = step.bone) {
      if (b->appliedPass_ != pass_) {
        b->appliedPass_ = pass_;
        b->appliedPending_ = false;
        b->ax = b->x;
        b->ay = b->y;
        b->arotation = b->rotation;
        b->ascaleX = b->scaleX;
        b->ascaleY = b->scaleY;
        b->ashearX = b->shearX;
        b->ashearY = b->shearY;
      } else {
        b->ensureApplied();  // posed again after a constraint moved it
      }
      if (b->normal_) b->updateNormal();
      else b->updateOther(*this);
    } else {
      step.constraint->update(*this, physics);
    }
  }
  // With no image factory set, this call only poses the bones.
  if (createImage) draw();
}

namespace {

// The region's picture placement: centre, rotation and scale in screen orientation.
void placeRegion(const Skeleton& sk, const Bone& bone, const RegionAttachment& r, ImagePose& p) {
  float wx, wy;
  bone.localToWorld(r.x, r.y, wx, wy);
  p.x = wx;
  // World y runs up and the screen's runs down, hence the minus here and on the rotation below.
  p.y = -wy;
  // The picture's linear map in skeleton space, without the figure's mirroring: the bone's
  // world matrix times the attachment's rotation and scale.
  const float mx = sk.scaleX(), my = sk.scaleY();
  // The root put the skeleton's scale into the matrix, so multiplying by it again cancels a -1;
  // the flips are laid on separately at the end.
  float a = bone.a * mx, b = bone.b * mx, c = bone.c * my, d = bone.d * my;
  float cr = cosDeg(r.rotation), sr = sinDeg(r.rotation);
  float la = (a * cr + b * sr) * r.scaleX, lb = (-a * sr + b * cr) * r.scaleY;
  float lc = (c * cr + d * sr) * r.scaleX, ld = (-c * sr + d * cr) * r.scaleY;
  float scaleX = std::sqrt(la * la + lc * lc);
  // The x column gives width scale and angle, and the determinant over its length gives the height
  // scale, negative for a mirrored map. Columns (0, 2) and (-3, 0) give scaleX 2, scaleY 6 / 2 = 3
  // and 90 degrees, which the screen shows as -90. If the x column is 0, the y column supplies
  // both.
  float scaleY = scaleX > 0 ? (la * ld - lb * lc) / scaleX : std::sqrt(lb * lb + ld * ld);
  float rotation = scaleX > 0 ? atan2Deg(lc, la) : atan2Deg(ld, lb) - 90;
  rotation = -rotation;
  // Mirroring one axis reverses the sense of a turn; with both flips the two reversals cancel.
  if (sk.flipX) scaleX = -scaleX, rotation = -rotation;
  if (sk.flipY) scaleY = -scaleY, rotation = -rotation;
  p.rotation = rotation;
  p.scaleX = scaleX;
  p.scaleY = scaleY;
  p.width = r.width;
  p.height = r.height;
}

}  // namespace

void Skeleton::draw() {
  vertexDraw_->begin();
  for (Slot* slot : drawOrder) {
    const bool inactive = !slot->bone->active;  // a skin-only bone the skin lacks: not drawn
    if (!inactive && vertexDraw_->drawSlot(*this, *slot)) continue;  // meshes, clipping, clipped regions
    const Attachment* att = inactive ? nullptr : slot->attachment;
    if (!att || att->type != AttachmentType::Region) {
      slot->image.reset();
      slot->imageAttachment = nullptr;
      continue;
    }
    const auto& region = static_cast<const RegionAttachment&>(*att).frame(slot->sequenceIndex);
    att = &region;  // a sequence's frame
    if (slot->image && slot->imageAttachment != att) {
      // An image made for another attachment is first offered to modifyImage for reuse; if there
      // is no such callback or it refuses, the image is dropped and the block below asks for a new
      // one.
      if (modifyImage && modifyImage(*slot->image, region)) slot->imageAttachment = att;
      else slot->image.reset(), slot->imageAttachment = nullptr;
    }
    if (!slot->image) {
      // A picture that couldn't be made isn't asked for again on each draw; the mark goes when
      // another one succeeds or clearImages runs.
      if (slot->failedAttachment == att) continue;
      slot->image = createImage ? createImage(region) : nullptr;
      if (!slot->image) {
        slot->failedAttachment = att;
        continue;
      }
      slot->imageAttachment = att;
      slot->failedAttachment = nullptr;
    }
    ImagePose pose;
    placeRegion(*this, *slot->bone, region, pose);
    // Skeleton, slot and attachment colours multiply channel by channel: alphas of 0.5, 0.5 and 1
    // give 0.25.
    pose.tint = {color.r * slot->color.r * region.color.r, color.g * slot->color.g * region.color.g,
                 color.b * slot->color.b * region.color.b, color.a * slot->color.a * region.color.a};
    pose.additive = slot->data->blend == BlendMode::Additive;
    slot->image->show(pose);
  }
  if (drawn) drawn();
  if ((debugBones || debugBounds) && debugDraw) debugDraw(*this);
}

// Forgets failures along with the pictures, so the next draw also tries again those that couldn't
// be made.
void Skeleton::clearImages() {
  for (auto& s : slots) {
    s.image.reset();
    s.imageAttachment = nullptr;
    s.failedAttachment = nullptr;
    s.mesh.reset();
    s.meshPath.clear();
    s.meshFailed = false;
  }
}

// Only regions on active bones count. If there are none it returns false and leaves the four
// outputs untouched; otherwise the first corner seeds them, so the caller needn't set them. The y
// limits are in screen direction, downwards.
bool Skeleton::bounds(float& minX, float& minY, float& maxX, float& maxY) const {
  bool any = false;
  for (const Slot* slot : drawOrder) {
    const Attachment* att = slot->attachment;
    if (!att || att->type != AttachmentType::Region || !slot->bone->active) continue;
    const auto& r = static_cast<const RegionAttachment&>(*att);
    float cr = cosDeg(r.rotation), sr = sinDeg(r.rotation);
    // Half the size goes each way from the region's centre: width 40 with scaleX 0.5 gives hw 10.
    float hw = r.width * r.scaleX / 2, hh = r.height * r.scaleY / 2;
    const float cx[4] = {-hw, hw, hw, -hw}, cy[4] = {-hh, -hh, hh, hh};
    for (int k = 0; k < 4; ++k) {
      float lx = r.x + cx[k] * cr - cy[k] * sr, ly = r.y + cx[k] * sr + cy[k] * cr;
      float wx, wy;
      slot->bone->localToWorld(lx, ly, wx, wy);
      wy = -wy;
      if (!any) minX = maxX = wx, minY = maxY = wy, any = true;
      minX = std::fmin(minX, wx), maxX = std::fmax(maxX, wx);
      minY = std::fmin(minY, wy), maxY = std::fmax(maxY, wy);
    }
  }
  return any;
}

}  // namespace skel
