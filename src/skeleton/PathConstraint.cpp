/*
 * Places a row of bones along the path a slot shows and turns them to follow it. Sorting puts the
 * constraint after the bones it reads and before the children of those it moves. Each update fills
 * spaces_ with the gaps between bones, has computeWorldPositions turn them into triples of x, y
 * and angle, and edits the bones' world matrices in place. The working vectors are members
 * refilled by later updates, so the returned positions hold only until then. Timelines write the
 * live position, spacing and mixes, so they must be applied before the update that should show
 * them.
 */
#include "skeleton/PathConstraint.h"

#include <algorithm>
#include <cmath>

namespace skel {

namespace {

constexpr float kPi = 3.1415927f, kPi2 = kPi * 2, kDegRad = kPi / 180;
constexpr float kEpsilon = 0.00001f;

// A distance along the path as the fraction of its way through `curve`, given the lengths at
// which each curve ends.
inline float withinCurve(const float* ends, int curve, float p) {
  // The first curve has no earlier end to subtract. With ends 10 and 30, a distance of 15 in curve
  // 1 gives (15 - 10) / 20 = 0.25.
  if (curve == 0) return p / ends[0];
  const float prev = ends[curve - 1];
  return (p - prev) / (ends[curve] - prev);
}

// A point beyond the path's start, along the first segment's direction.
void beforePosition(float p, const float* temp, int i, float* out) {
  // p is negative here, so the point moves backwards from the first anchor while the angle still
  // faces along the path.
  float x1 = temp[i], y1 = temp[i + 1], dx = temp[i + 2] - x1, dy = temp[i + 3] - y1, r = std::atan2(dy, dx);
  out[0] = x1 + p * std::cos(r);
  out[1] = y1 + p * std::sin(r);
  out[2] = r;
}

// A point beyond the path's end, along the last segment's direction.
void afterPosition(float p, const float* temp, int i, float* out) {
  // p is only the distance past the end, measured on from the last anchor.
  float x1 = temp[i + 2], y1 = temp[i + 3], dx = x1 - temp[i], dy = y1 - temp[i + 1], r = std::atan2(dy, dx);
  out[0] = x1 + p * std::cos(r);
  out[1] = y1 + p * std::sin(r);
  out[2] = r;
}

// The point at parameter p of a cubic Bezier curve, with its tangent's angle when asked.
void curvePosition(float p, float x1, float y1, float cx1, float cy1, float cx2, float cy2, float x2, float y2,
                   float* out, bool tangents) {
  // A NaN, as 0 / 0 on a curve without length gives, is treated as the start. The angle is written
  // here even when tangents were not asked for.
  if (p == 0 || std::isnan(p)) {
    out[0] = x1;
    out[1] = y1;
    out[2] = std::atan2(cy1 - y1, cx1 - x1);
    return;
  }
  float tt = p * p, ttt = tt * p, u = 1 - p, uu = u * u, uuu = uu * u;
  float ut = u * p, ut3 = ut * 3, uut3 = u * ut3, utt3 = ut3 * p;
  float x = x1 * uuu + cx1 * uut3 + cx2 * utt3 + x2 * ttt, y = y1 * uuu + cy1 * uut3 + cy2 * utt3 + y2 * ttt;
  out[0] = x;
  out[1] = y;
  if (tangents) {
    // The tangent runs from the matching point of the quadratic over the first three control
    // points to the curve's point. Near the start these two almost meet, so the first handle gives
    // the direction instead.
    if (p < 0.001f) out[2] = std::atan2(cy1 - y1, cx1 - x1);
    else out[2] = std::atan2(y - (y1 * uu + cy1 * ut * 2 + cy2 * tt), x - (x1 * uu + cx1 * ut * 2 + cx2 * tt));
  }
}

}  // namespace

std::unique_ptr<Constraint> PathConstraintData::create(Skeleton& skeleton) const {
  return std::make_unique<PathConstraint>(*this, skeleton);
}

// Keeps pointers to the skeleton's bones and to the target slot, so those lists must not move
// while the constraint lives.
PathConstraint::PathConstraint(const PathConstraintData& data, Skeleton& skeleton) : data_(data) {
  for (int b : data.bones) bones.push_back(&skeleton.bones[b]);
  target = &skeleton.slots[data.target];
  setToSetupPose();
}

void PathConstraint::setToSetupPose() {
  position = data_.position;
  spacing = data_.spacing;
  mixRotate = data_.mixRotate;
  mixX = data_.mixX;
  mixY = data_.mixY;
}

// Sorts the bones that the path's vertices hang on; attachments of other kinds are ignored. A path
// without a bone list moves with the slot's bone alone.
void PathConstraint::sortAttachment(UpdateOrder& order, const Attachment* a) {
  if (!a || a->type != AttachmentType::Path) return;
  const auto& path = static_cast<const PathAttachment&>(*a);
  if (path.bones.empty()) {
    order.sortBone(target->bone);
    return;
  }
  auto& all = order.skeleton().bones;
  for (size_t i = 0; i < path.bones.size();) {
    // The list holds, for each vertex, a count and then that many bone indices: 2, 4, 7, 1, 3
    // means one vertex on bones 4 and 7 and the next on bone 3.
    size_t n = static_cast<size_t>(path.bones[i++]);
    n += i;
    while (i < n && i < path.bones.size()) order.sortBone(&all[path.bones[i++]]);
  }
}

void PathConstraint::sort(UpdateOrder& order) {
  active = target->bone->active && order.inSkin(data_);
  if (!active) return;
  // The path's vertices are read from its bones: whichever path the slot may show, from the
  // current skin, the default skin, or what it shows now.
  const Skeleton& sk = order.skeleton();
  const int slot = target->data->index;
  auto fromSkin = [&](const Skin* skin) {
    if (!skin) return;
    for (const auto& [key, a] : skin->slot(slot)) sortAttachment(order, a.get());
  };
  fromSkin(sk.skin());
  // The default skin is passed over when it is also the current one, as its paths have been sorted
  // already.
  if (sk.data().defaultSkin.get() != sk.skin()) fromSkin(sk.data().defaultSkin.get());
  sortAttachment(order, target->attachment);
  for (Bone* bone : bones) order.sortBone(bone);
  order.add(this);
  for (Bone* bone : bones) order.sortReset(bone->children);
  // Done after all the resets, since a constrained bone may be a child of another and would lose
  // its mark again.
  for (Bone* bone : bones) bone->sorted = true;
}

void PathConstraint::update(Skeleton& skeleton, Physics) {
  const Attachment* a = target->attachment;
  if (!a || a->type != AttachmentType::Path) return;
  if (mixRotate == 0 && mixX == 0 && mixY == 0) return;
  const auto& path = static_cast<const PathAttachment&>(*a);
  const bool tangents = data_.rotateMode == RotateMode::Tangent, scale = data_.rotateMode == RotateMode::ChainScale;
  // Tangent mode needs one point per bone. The other modes aim each bone at the next point, so the
  // last bone needs one more.
  const int boneCount = static_cast<int>(bones.size()), spacesCount = tangents ? boneCount : boneCount + 1;
  spaces_.assign(spacesCount, 0.f);
  if (scale) lengths_.assign(boneCount, 0.f);
  // The bone's length in the world: its setup length along the x axis of its world matrix.
  auto boneLength = [](const Bone& b) {
    float x = b.data->length * b.a, y = b.data->length * b.c;
    return std::sqrt(x * x + y * y);
  };
  switch (data_.spacingMode) {
    case SpacingMode::Percent:
      if (scale)
        for (int i = 0; i < spacesCount - 1; ++i) lengths_[i] = boneLength(*bones[i]);
      // The first gap stays 0, so the first bone sits at the position itself.
      std::fill(spaces_.begin() + 1, spaces_.end(), spacing);
      break;
    case SpacingMode::Proportional: {
      float sum = 0;
      for (int i = 0; i < spacesCount - 1;) {
        const Bone& bone = *bones[i];
        if (bone.data->length < kEpsilon) {
          if (scale) lengths_[i] = 0;
          // i moves on before the write, so the gap after bone i lands in entry i + 1. A bone of
          // almost no length gets the plain spacing, which also avoids dividing by its length.
          spaces_[++i] = spacing;
        } else {
          float length = boneLength(bone);
          if (scale) lengths_[i] = length;
          spaces_[++i] = length;
          sum += length;
        }
      }
      if (sum > 0) {
        // Scales the gaps so that, after the later factor of path length / spacesCount, bones with
        // length together cover spacing times the path: at spacing 1, the whole of it.
        sum = spacesCount / sum * spacing;
        for (int i = 1; i < spacesCount; ++i) spaces_[i] *= sum;
      }
      break;
    }
    default: {
      const bool lengthSpacing = data_.spacingMode == SpacingMode::Length;
      for (int i = 0; i < spacesCount - 1;) {
        const Bone& bone = *bones[i];
        const float setupLength = bone.data->length;
        if (setupLength < kEpsilon) {
          if (scale) lengths_[i] = 0;
          spaces_[++i] = spacing;
        } else {
          float length = boneLength(bone);
          if (scale) lengths_[i] = length;
          // The gap follows the bone's world scale. With setup length 50, world length 100 and
          // spacing 10, length spacing gives 60 * 2 = 120 and the other mode 10 * 2 = 20.
          spaces_[++i] = (lengthSpacing ? setupLength + spacing : spacing) * length / setupLength;
        }
      }
    }
  }

  const std::vector<float>& positions = computeWorldPositions(skeleton, path, spacesCount, tangents);
  float boneX = positions[0], boneY = positions[1], offsetRotation = data_.offsetRotation;
  bool tip;
  if (offsetRotation == 0) {
    // In chain mode without an offset, each bone starts at the tip of the one before it instead of
    // at its path point, so the chain stays joined.
    tip = data_.rotateMode == RotateMode::Chain;
  } else {
    tip = false;
    const Bone& p = *target->bone;
    // The offset goes from degrees to radians, and its sign turns when the target bone's matrix is
    // mirrored, so it keeps its sense relative to the path.
    offsetRotation *= p.a * p.d - p.b * p.c > 0 ? kDegRad : -kDegRad;
  }
  // At full rotate mix the turn from a bone's x axis to the path needs no angle: the two
  // directions as unit vectors give its cosine and sine at once (the offset turns them on).
  const float offsetCos = std::cos(offsetRotation), offsetSin = std::sin(offsetRotation);
  // p points at the triple after the bone's own, so positions[p - 1] is the angle at the bone's
  // own point.
  for (int i = 0, p = 3; i < boneCount; ++i, p += 3) {
    Bone& bone = *bones[i];
    bone.worldX += (boneX - bone.worldX) * mixX;
    bone.worldY += (boneY - bone.worldY) * mixY;
    float x = positions[p], y = positions[p + 1], dx = x - boneX, dy = y - boneY;
    if (scale) {
      float length = lengths_[i];
      if (length != 0) {
        // Stretches the bone's x axis to span the gap between its two points: length 50 and
        // distance 60 give 1.2 at full mix and 1.1 at half.
        float s = (std::sqrt(dx * dx + dy * dy) / length - 1) * mixRotate + 1;
        bone.a *= s;
        bone.c *= s;
      }
    }
    boneX = x;
    boneY = y;
    // A zero gap is left to the branch below: the two points coincide, so they give no direction.
    if (mixRotate == 1 && !tangents && spaces_[i + 1] != 0) {
      const float a = bone.a, b = bone.b, c = bone.c, d = bone.d;
      const float la = std::sqrt(a * a + c * c), ld = std::sqrt(dx * dx + dy * dy);
      const float ux = la > 0 ? a / la : 1, uy = la > 0 ? c / la : 0;
      const float vx = ld > 0 ? dx / ld : 1, vy = ld > 0 ? dy / ld : 0;
      // The dot and cross products of the two unit vectors are the cosine and sine of the turn
      // between them.
      float cs = vx * ux + vy * uy, sn = vy * ux - vx * uy;
      if (tip) {
        const float length = bone.data->length;
        // boneX already holds the next path point, which is the old start plus dx. Taking dx off
        // and adding the turned bone's reach leaves the bone's tip.
        boneX += length * (cs * a - sn * c) - dx;
        boneY += length * (sn * a + cs * c) - dy;
      } else if (offsetRotation != 0) {
        const float c2 = cs * offsetCos - sn * offsetSin;
        sn = sn * offsetCos + cs * offsetSin;
        cs = c2;
      }
      bone.a = cs * a - sn * c;
      bone.b = cs * b - sn * d;
      bone.c = sn * a + cs * c;
      bone.d = sn * b + cs * d;
    } else if (mixRotate > 0) {
      float a = bone.a, b = bone.b, c = bone.c, d = bone.d, r;
      // The angle comes from the curve at the bone's own point in tangent mode, from the curve at
      // the next point when the gap is zero, and otherwise from the line between the two points.
      if (tangents) r = positions[p - 1];
      else if (spaces_[i + 1] == 0) r = positions[p + 2];
      else r = std::atan2(dy, dx);
      r -= std::atan2(c, a);
      if (tip) {
        float cs = std::cos(r), sn = std::sin(r), length = bone.data->length;
        // At a partial mix the next start lies between the path point and the tip, in the same
        // proportion as the turn.
        boneX += (length * (cs * a - sn * c) - dx) * mixRotate;
        boneY += (length * (sn * a + cs * c) - dy) * mixRotate;
      } else {
        r += offsetRotation;
      }
      // Wrapped before the mix is applied, so that a partial turn goes the short way round.
      if (r > kPi) r -= kPi2;
      else if (r < -kPi) r += kPi2;
      r *= mixRotate;
      float cs = std::cos(r), sn = std::sin(r);
      bone.a = cs * a - sn * c;
      bone.b = cs * b - sn * d;
      bone.c = sn * a + cs * c;
      bone.d = sn * b + cs * d;
    }
    // The world matrix was edited directly, so the bone's applied values have to be brought in
    // line with it.
    bone.updateAppliedTransform(skeleton);
  }
}

const std::vector<float>& PathConstraint::computeWorldPositions(const Skeleton& skeleton, const PathAttachment& path,
                                                                int spacesCount, bool tangents) {
  float position = this->position;
  // Three numbers per point. The two extra let update read an x and y after the last triple in
  // tangent mode, where there is no next point.
  positions_.assign(static_cast<size_t>(spacesCount) * 3 + 2, 0.f);
  float* out = positions_.data();
  const bool closed = path.closed;
  int verticesLength = path.worldVerticesLength, curveCount = verticesLength / 6;
  constexpr int kNone = -1, kBefore = -2, kAfter = -3;
  int prevCurve = kNone;
  // Turns the stored gaps into distances: percent gaps are fractions of the path, proportional
  // ones are shared over spacesCount, and the rest are distances already.
  auto multiplierFor = [&](float pathLength) {
    switch (data_.spacingMode) {
      case SpacingMode::Percent: return pathLength;
      case SpacingMode::Proportional: return pathLength / spacesCount;
      default: return 1.f;
    }
  };

  if (!path.constantSpeed) {
    const std::vector<float>& lengths = path.lengths;
    // From here curveCount is the index of the last curve. Eighteen numbers are three anchors with
    // their handles: two curves when open, so index 1, and three when closed, so index 2.
    curveCount -= closed ? 1 : 2;
    if (curveCount < 0 || curveCount >= static_cast<int>(lengths.size())) return positions_;
    const float pathLength = lengths[curveCount];
    if (data_.positionMode == PositionMode::Percent) position *= pathLength;
    const float multiplier = multiplierFor(pathLength);
    world_.assign(8, 0.f);
    float* world = world_.data();
    for (int i = 0, o = 0, curve = 0; i < spacesCount; ++i, o += 3) {
      float space = spaces_[i] * multiplier;
      position += space;
      float p = position;
      if (closed) {
        // fmod keeps the sign of p, so a negative result is moved up by one length. The search
        // starts again from curve 0, as wrapping can land on an earlier curve.
        p = std::fmod(p, pathLength);
        if (p < 0) p += pathLength;
        curve = 0;
      } else if (p < 0) {
        // world holds one set of points at a time and prevCurve tells which, so points that follow
        // each other in the same place reuse it.
        if (prevCurve != kBefore) {
          prevCurve = kBefore;
          // Starts at number 2 to skip the handle before the first anchor; this loads that anchor
          // and the handle after it.
          path.computeWorldVertices(skeleton, *target, 2, 4, world, 0, 2);
        }
        beforePosition(p, world, 0, out + o);
        continue;
      } else if (p > pathLength) {
        if (prevCurve != kAfter) {
          prevCurve = kAfter;
          // Loads the last anchor and the handle before it, leaving out the unused handle that
          // follows.
          path.computeWorldVertices(skeleton, *target, verticesLength - 6, 4, world, 0, 2);
        }
        afterPosition(p - pathLength, world, 0, out + o);
        continue;
      }
      // The curve holding the position.
      for (;; ++curve) {
        if (curve > curveCount) {  // only when the lengths do not grow
          curve = curveCount;
          break;
        }
        if (p > lengths[curve]) continue;
        p = withinCurve(lengths.data(), curve, p);
        break;
      }
      if (curve != prevCurve) {
        prevCurve = curve;
        // The closing curve joins the list's two ends: the last anchor and its outgoing handle,
        // then the first anchor's incoming handle and the first anchor.
        if (closed && curve == curveCount) {
          path.computeWorldVertices(skeleton, *target, verticesLength - 4, 4, world, 0, 2);
          path.computeWorldVertices(skeleton, *target, 0, 4, world, 4, 2);
        } else {
          path.computeWorldVertices(skeleton, *target, curve * 6 + 2, 8, world, 0, 2);
        }
      }
      // The angle is also needed after a zero gap, where update takes it in place of the line
      // between two points.
      curvePosition(p, world[0], world[1], world[2], world[3], world[4], world[5], world[6], world[7], out + o,
                    tangents || (i > 0 && space == 0));
    }
    return positions_;
  }

  // Constant speed: measure the curves, then place by distance along them.
  float* world;
  if (closed) {
    verticesLength += 2;
    world_.assign(verticesLength, 0.f);
    world = world_.data();
    // Lays the closed path out from its first anchor: everything from number 2 on, then the handle
    // skipped at the start, then the first anchor again, so each curve's eight numbers lie in a
    // row.
    path.computeWorldVertices(skeleton, *target, 2, verticesLength - 4, world, 0, 2);
    path.computeWorldVertices(skeleton, *target, 0, 2, world, verticesLength - 4, 2);
    world[verticesLength - 2] = world[0];
    world[verticesLength - 1] = world[1];
  } else {
    --curveCount;
    // An open path drops its two outer handles, which belong to no curve.
    verticesLength -= 4;
    if (verticesLength < 2) return positions_;
    world_.assign(verticesLength, 0.f);
    world = world_.data();
    path.computeWorldVertices(skeleton, *target, 2, verticesLength, world, 0, 2);
  }
  if (curveCount <= 0) return positions_;
  curves_.assign(curveCount, 0.f);
  float pathLength = 0;
  float x1 = world[0], y1 = world[1], cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0, x2 = 0, y2 = 0;
  float tmpx, tmpy, dddfx, dddfy, ddfx, ddfy, dfx, dfy;
  for (int i = 0, w = 2; i < curveCount; ++i, w += 6) {
    cx1 = world[w], cy1 = world[w + 1], cx2 = world[w + 2], cy2 = world[w + 3], x2 = world[w + 4], y2 = world[w + 5];
    // Estimates each curve's length from four chords, stepping by a quarter with forward
    // differences, so that each step takes only additions. curves_ holds the running total, which
    // is the distance at which each curve ends.
    tmpx = (x1 - cx1 * 2 + cx2) * 0.1875f;
    tmpy = (y1 - cy1 * 2 + cy2) * 0.1875f;
    dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 0.09375f;
    dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 0.09375f;
    ddfx = tmpx * 2 + dddfx;
    ddfy = tmpy * 2 + dddfy;
    dfx = (cx1 - x1) * 0.75f + tmpx + dddfx * 0.16666667f;
    dfy = (cy1 - y1) * 0.75f + tmpy + dddfy * 0.16666667f;
    pathLength += std::sqrt(dfx * dfx + dfy * dfy);
    dfx += ddfx;
    dfy += ddfy;
    ddfx += dddfx;
    ddfy += dddfy;
    pathLength += std::sqrt(dfx * dfx + dfy * dfy);
    dfx += ddfx;
    dfy += ddfy;
    pathLength += std::sqrt(dfx * dfx + dfy * dfy);
    dfx += ddfx + dddfx;
    dfy += ddfy + dddfy;
    pathLength += std::sqrt(dfx * dfx + dfy * dfy);
    curves_[i] = pathLength;
    x1 = x2;
    y1 = y2;
  }
  // A percent position can be turned into a distance only now that the path has been measured.
  if (data_.positionMode == PositionMode::Percent) position *= pathLength;
  const float multiplier = multiplierFor(pathLength);
  float curveLength = 0;
  for (int i = 0, o = 0, curve = 0, segment = 0; i < spacesCount; ++i, o += 3) {
    float space = spaces_[i] * multiplier;
    position += space;
    float p = position;
    if (closed) {
      p = std::fmod(p, pathLength);
      if (p < 0) p += pathLength;
      curve = 0;
    } else if (p < 0) {
      beforePosition(p, world, 0, out + o);
      continue;
    } else if (p > pathLength) {
      // The last four numbers are the final handle and anchor, which give the direction beyond the
      // end.
      afterPosition(p - pathLength, world, verticesLength - 4, out + o);
      continue;
    }
    for (;; ++curve) {
      // The last curve is taken without comparing, so rounding in the totals can't carry the
      // search past the end.
      if (curve >= curveCount - 1) {
        curve = std::min(curve, curveCount - 1);
        p = withinCurve(curves_.data(), curve, p);
        break;
      }
      if (p > curves_[curve]) continue;
      p = withinCurve(curves_.data(), curve, p);
      break;
    }
    // Measuring a curve's segments is the costly part, so it is done again only when the curve
    // changes.
    if (curve != prevCurve) {
      prevCurve = curve;
      int ii = curve * 6;
      x1 = world[ii], y1 = world[ii + 1], cx1 = world[ii + 2], cy1 = world[ii + 3];
      cx2 = world[ii + 4], cy2 = world[ii + 5], x2 = world[ii + 6], y2 = world[ii + 7];
      // The same forward differences with a step of a tenth. segments_ gets the running length
      // after each of the ten chords, the last two written out after the loop.
      tmpx = (x1 - cx1 * 2 + cx2) * 0.03f;
      tmpy = (y1 - cy1 * 2 + cy2) * 0.03f;
      dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 0.006f;
      dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 0.006f;
      ddfx = tmpx * 2 + dddfx;
      ddfy = tmpy * 2 + dddfy;
      dfx = (cx1 - x1) * 0.3f + tmpx + dddfx * 0.16666667f;
      dfy = (cy1 - y1) * 0.3f + tmpy + dddfy * 0.16666667f;
      curveLength = std::sqrt(dfx * dfx + dfy * dfy);
      segments_[0] = curveLength;
      for (ii = 1; ii < 8; ++ii) {
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
        curveLength += std::sqrt(dfx * dfx + dfy * dfy);
        segments_[ii] = curveLength;
      }
      dfx += ddfx;
      dfy += ddfy;
      curveLength += std::sqrt(dfx * dfx + dfy * dfy);
      segments_[8] = curveLength;
      dfx += ddfx + dddfx;
      dfy += ddfy + dddfy;
      curveLength += std::sqrt(dfx * dfx + dfy * dfy);
      segments_[9] = curveLength;
      // Positions on the same curve carry on from the last segment found; a new curve starts from
      // the first.
      segment = 0;
    }
    // Weighted by the lengths of the curve's ten segments.
    p *= curveLength;
    for (;; ++segment) {
      float length = segments_[segment];
      if (p > length && segment < 9) continue;
      if (segment == 0) p /= length;
      else {
        float prev = segments_[segment - 1];
        // Turns distance into a curve parameter counted in segments. With running lengths 10 and
        // 30, a distance of 20 falls in segment 1 and gives 1 + 10 / 20 = 1.5, which the call
        // below scales to 0.15.
        p = segment + (p - prev) / (length - prev);
      }
      break;
    }
    curvePosition(p * 0.1f, x1, y1, cx1, cy1, cx2, cy2, x2, y2, out + o, tangents || (i > 0 && space == 0));
  }
  return positions_;
}

// Gathers pointers to the live values and their setup values, so that one and three keyed values
// share the blending below.
void applyPathTimeline(const Timeline& t, PathConstraint& c, float time, float alpha, MixBlend blend) {
  const PathConstraintData& data = c.data();
  float* values[3];
  float setup[3];
  int count = 1;
  switch (t.type) {
    case TimelineType::PathConstraintPosition:
      values[0] = &c.position, setup[0] = data.position;
      break;
    case TimelineType::PathConstraintSpacing:
      values[0] = &c.spacing, setup[0] = data.spacing;
      break;
    default:
      values[0] = &c.mixRotate, values[1] = &c.mixX, values[2] = &c.mixY;
      setup[0] = data.mixRotate, setup[1] = data.mixX, setup[2] = data.mixY;
      count = 3;
  }
  // Before the first key there is nothing to apply: the setup blend restores the setup values, the
  // first blend eases towards them by alpha, and other blends leave the values as they are.
  if (time < t.frames[0]) {
    if (blend == MixBlend::Setup)
      for (int k = 0; k < count; ++k) *values[k] = setup[k];
    else if (blend == MixBlend::First)
      for (int k = 0; k < count; ++k) *values[k] += (setup[k] - *values[k]) * alpha;
    return;
  }
  float v[3];
  if (count == 1) v[0] = t.curveValue(time);
  else t.curveValues(time, v, 3);
  // The setup blend starts from the setup value, the others from the current one. With setup 0,
  // current 10, key 20 and alpha 0.5, that gives 10 and 15.
  if (blend == MixBlend::Setup)
    for (int k = 0; k < count; ++k) *values[k] = setup[k] + (v[k] - setup[k]) * alpha;
  else
    for (int k = 0; k < count; ++k) *values[k] += (v[k] - *values[k]) * alpha;
}

}  // namespace skel
