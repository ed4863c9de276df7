-- The daily challenge: one seed a UTC day, drawn at random the first time the day is asked for
-- and kept here, so every copy of the service hands out the same one. The day's board,
-- "daily-YYYY-MM-DD", is made with it.
CREATE TABLE daily_seeds (
  day       date PRIMARY KEY,
  seed      bigint NOT NULL CHECK (seed BETWEEN 1 AND 2147483647),
  drawn_at  timestamptz NOT NULL DEFAULT now()
);

-- Runs are fetched by their id (the hash of the stored canonical record) through the unique
-- index submissions_by_run; entries find theirs through best_scores.submission_id.
