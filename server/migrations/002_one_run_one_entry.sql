-- One run, one entry: the hash of a stored run's canonical record is unique across players
-- (runs stored before this have none). The canonical record is what `run` holds from now on.
ALTER TABLE submissions ADD COLUMN run_hash text;
CREATE UNIQUE INDEX submissions_by_run ON submissions (run_hash) WHERE run_hash IS NOT NULL;
-- A player's storage of the last day, for the quota.
CREATE INDEX submissions_by_player_age ON submissions (player_id, created_at);

-- Seeds the service issues for ranked runs: a run on an ordinary board is replayed only on an
-- unused, unexpired seed issued to its player; its verdict uses the seed up.
CREATE TABLE seed_tickets (
  player_id   bigint NOT NULL REFERENCES players (id),
  seed        bigint NOT NULL CHECK (seed BETWEEN 1 AND 2147483647),
  issued_at   timestamptz NOT NULL DEFAULT now(),
  expires_at  timestamptz NOT NULL,
  PRIMARY KEY (player_id, seed)
);
CREATE INDEX seed_tickets_by_expiry ON seed_tickets (expires_at);

-- Names are unique regardless of case: name_key is the name in lower case. Players named
-- before this keep their names; the first of each name (the only names then were ASCII) holds
-- its key, the others get one when they rename.
ALTER TABLE players ADD COLUMN name_key text;
UPDATE players SET name_key = lower(name) WHERE id IN (SELECT min(id) FROM players GROUP BY lower(name));
CREATE UNIQUE INDEX players_by_name_key ON players (name_key);

-- The row the health check writes: the database takes writes.
CREATE TABLE service_health (
  id          integer PRIMARY KEY CHECK (id = 1),
  checked_at  timestamptz NOT NULL
);
