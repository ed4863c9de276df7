// Scoring: the score text and the one operation that changes the score.
#include "game/scenes/Level1.h"

#include <algorithm>

namespace level1 {

using namespace eng;

void Level1::createScoreText() {
  scoreText = Text::create(std::to_string(score), W / 2 + 100, 90, "ArcadeClassic", 40);
  scoreText->fill = Color::rgb255(210, 77, 87);
  scoreText->alpha = 0;
  scoreText->name = "scoreText";
  worldLayer->insert(scoreText);
}

void Level1::setScore(long value) {
  score = std::max(0L, value);
  scoreText->setText(std::to_string(score));
  if (!gameActive) return;
  auto text = scoreText;
  tweens.to(text, {.xScale = 1.2, .yScale = 1.2},
            {.time = 200, .onComplete = [text] { tweens.to(text, {.xScale = 1, .yScale = 1}, {.time = 200}); }});
}

}  // namespace level1
