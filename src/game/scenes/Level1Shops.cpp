// The game scene's two shops, one class in two configurations: the heroes with the preview
// figure, the arenas with a framed picture of the arena.
#include "game/Profile.h"
#include "game/helpers/heroSettings.h"
#include "game/helpers/playerSelect.h"
#include "game/scenes/Level1.h"
#include "game/startup.h"

namespace level1 {

using namespace eng;

namespace {

const Color kWhite{1, 1, 1, 1};

// Skin 1 stands for the hero in both places: browsing puts it on the preview figure, and taking
// the hero hands it to the punches.
std::string firstSkin(int hero) { return std::string(heroSettings::skin(hero, 1)); }

}  // namespace

// Each shop is the same class fed with a Config: numbers for the layout and callbacks for what
// differs. The candidate is a pointer to a RunState field, so the shared code can browse heroes or
// arenas without knowing which. layers_ and sheets_ must exist before this runs, since they are
// dereferenced here; punches_ and menu_ are reached only inside the take callbacks, so they must
// exist by the time something is taken.
void Level1::buildShops() {
  const double W = layers_->W, H = layers_->H;
  heroShop_.emplace(
      run_, *layers_, *sheets_,
      Shop::Config{
          .what = "hero",
          .number = "1",
          .readyName = "readyBtn",
          .count = heroSettings::heroCount(),
          .price = kHeroPrice,
          .layer = layers_->heroSelect,
          .candidate = &RunState::selectedHero,
          .centre = {W / 2, H / 2},
          .browseY = H / 2,
          .readyY = H - 100,
          .priceY = H / 2 + 70,
          // The preview figure stands at the centre of the screen.
          .buildPreview =
              [this](Shop& shop) {
                // The figure is borrowed from start-up, not made here, and may not exist yet; the
                // shop then opens without a preview.
                if (figures_.hero.playerSelectGroup) shop.insert(figures_.hero.playerSelectGroup);
              },
          .browse =
              [this](int hero) {
                // Browsing changes the skin of the one preview figure instead of making a figure
                // for each hero.
                if (figures_.hero.player) figures_.hero.player->changeSkin(firstSkin(hero));
              },
          .buildLabels = [W, H](Shop& shop) { shop.insert(makeText("playerLabel", "Player", W / 2, H / 2 - 120, 30, kWhite)); },
          .owns = [](int hero) { return profile::ownedHeroes().owns(hero); },
          .buy = [](int hero, long hitsLeft) { profile::buyHero(hero, hitsLeft); },
          .take =
              [this](int hero) {
                // Taking a hero has two effects: the skin changes in the running scene, and the
                // choice is written to the profile.
                punches_->setHeroSkin(firstSkin(hero));
                profile::saveSelectedHero(hero);
              },
          .nameOf = [](int hero) -> const std::string& { return heroName(hero); },
          .saved = [] { return profile::selectedHero(); },
          .nameY = H / 2 - 88});
  // The arena preview: a white frame and the picture, redrawn after each browse.
  auto drawPreview = [this](int arena) { drawArenaPreview(arena); };
  // The layout hangs on the picture's centre, H / 2 - 40. The picture is 570 * 0.5 = 285 high, so
  // its edges lie 142.5 above and below that centre: the name at -128 and the notice at +122 fall
  // on the picture, the price at +175 below it. A change of the picture's scale has to be carried
  // to these offsets.
  arenaShop_.emplace(
      run_, *layers_, *sheets_,
      Shop::Config{.what = "arena",
                   .number = "2",
                   .readyName = "readyBtn2",
                   .count = profile::kArenaCount,
                   .price = kArenaPrice,
                   .layer = layers_->arenaSelect,
                   .candidate = &RunState::selectedArena,
                   .centre = {W / 2, H / 2 - 40},
                   .browseY = H - 60,
                   .readyY = H - 60,
                   .priceY = H / 2 - 40 + 175,
                   .buildPreview =
                       [this](Shop& shop) {
                         const double W = layers_->W, H = layers_->H;
                         auto frame = newRect(380, 570);
                         frame->x = W / 2;
                         frame->y = H / 2 - 40;
                         // The frame has the picture's size at a slightly larger scale, 0.53
                         // against 0.5. That gives 201.4 by 302.1 behind 190 by 285, a white
                         // border of about 6 at the sides and 9 at the top and bottom.
                         frame->xScale = frame->yScale = 0.53;
                         frame->fill = kWhite;
                         frame->name = "arenaBg";
                         shop.insert(frame);
                         // The first picture is drawn here, after its frame, for the arena
                         // selected when the preview is built; later ones come through the browse
                         // callback.
                         drawArenaPreview(run_.selectedArena);
                       },
                   .browse = drawPreview,
                   .owns = [](int arena) { return profile::ownedArenas().owns(arena); },
                   .buy = [](int arena, long hitsLeft) { profile::buyArena(arena, hitsLeft); },
                   .take =
                       [this](int arena) {
                         profile::saveSelectedArena(arena);
                         menu_->showArena(arena);
                       },
                   .nameOf = [](int arena) -> const std::string& { return arenaName(arena); },
                   .saved = [] { return profile::selectedArena(); },
                   .nameY = H / 2 - 40 - 128,  // on the picture's top band: a 4 : 3 screen has no room above it
                   .noticeY = H / 2 - 40 + 122});  // on its foot: below, the browse buttons
}

void Level1::drawArenaPreview(int arena) {
  const double W = layers_->W, H = layers_->H;
  // The old picture goes before the new one is made, so browsing never piles pictures up in the
  // layer. There is none on the first call.
  if (arenaPreview_) arenaPreview_->removeSelf();
  arenaPreview_ = Image::create(arenaImage(arena), 380, 570);
  arenaPreview_->x = W / 2;
  arenaPreview_->y = H / 2 - 40;
  arenaPreview_->xScale = arenaPreview_->yScale = 0.5;
  arenaPreview_->name = "arenaPreview";
  layers_->arenaSelect->insert(arenaPreview_);
}

}  // namespace level1
