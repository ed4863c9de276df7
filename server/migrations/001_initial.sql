-- Players, boards, the append-only log of verified submissions and the best score of each
-- player on each board.
CREATE TABLE players (
  id          bigserial PRIMARY KEY,
  public_id   text NOT NULL UNIQUE,
  name        text NOT NULL,
  created_at  timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE boards (
  id          serial PRIMARY KEY,
  name        text NOT NULL UNIQUE,
  created_at  timestamptz NOT NULL DEFAULT now()
);
INSERT INTO boards (name) VALUES ('brawlorix.best.scores');

-- Every accepted (replayed and verified) score, never updated or deleted. client_id is the
-- submission's own id, chosen by the game: a resend of the same submission is recognised.
CREATE TABLE submissions (
  id             bigserial PRIMARY KEY,
  board_id       integer NOT NULL REFERENCES boards (id),
  player_id      bigint NOT NULL REFERENCES players (id),
  client_id      text NOT NULL,
  score          bigint NOT NULL CHECK (score >= 0),
  build          text NOT NULL,
  seed           numeric(20, 0) NOT NULL,
  replay_frames  integer NOT NULL,
  run            jsonb NOT NULL,
  created_at     timestamptz NOT NULL DEFAULT now(),
  UNIQUE (player_id, client_id)
);

-- The best verified score of a player on a board. Ties rank by the earlier submission.
CREATE TABLE best_scores (
  board_id       integer NOT NULL REFERENCES boards (id),
  player_id      bigint NOT NULL REFERENCES players (id),
  score          bigint NOT NULL,
  submission_id  bigint NOT NULL,
  achieved_at    timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (board_id, player_id)
);
-- The top N and the neighbours of a player: one index range scan.
CREATE INDEX best_scores_by_rank ON best_scores (board_id, score DESC, submission_id);

-- How many players hold each best score on a board: a rank is one plus the players above,
-- a sum over the distinct scores above rather than a count over every player above.
CREATE TABLE score_counts (
  board_id  integer NOT NULL REFERENCES boards (id),
  score     bigint NOT NULL,
  players   bigint NOT NULL CHECK (players >= 0),
  PRIMARY KEY (board_id, score)
);

-- Nonces of signed requests seen within the time window: a request is accepted once.
CREATE TABLE request_nonces (
  player_id  bigint NOT NULL,
  nonce      text NOT NULL,
  seen_at    timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (player_id, nonce)
);
CREATE INDEX request_nonces_by_age ON request_nonces (seen_at);
