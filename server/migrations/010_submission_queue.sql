-- The submission queue (a service started with --queue): a submission is stored here as pending
-- and answered at once; replay workers on any host take pending runs with FOR UPDATE SKIP
-- LOCKED under a lease and write the verdict, the stored score with it, in one transaction.
-- A worker that dies leaves its lease to expire and the run goes to another.
CREATE TABLE queued_submissions (
  id            bigserial PRIMARY KEY,
  board_id      integer NOT NULL REFERENCES boards (id),
  player_id     bigint NOT NULL REFERENCES players (id),
  client_id     text NOT NULL,
  score         bigint NOT NULL CHECK (score >= 0),
  build         text NOT NULL,
  ticketed      boolean NOT NULL,
  run           text NOT NULL,            -- the canonical record, keys in order
  run_hash      text NOT NULL,
  queued_at     timestamptz NOT NULL DEFAULT now(),
  -- The lease: who replays it now and until when; another worker takes it after that.
  lease_token   text,
  leased_by     text,
  lease_until   timestamptz,
  attempts      integer NOT NULL DEFAULT 0,
  -- The verdict: the answer the submission gets (the synchronous path's status and body),
  -- written once, with the stored score.
  answer_status integer,
  answer        text,
  verdicts      integer NOT NULL DEFAULT 0,
  decided_at    timestamptz,
  decided_by    text,
  UNIQUE (player_id, client_id)
);
-- The runs still waiting, oldest first, for the workers' claims.
CREATE INDEX queued_submissions_waiting ON queued_submissions (build, id) WHERE answer_status IS NULL;
-- Decided entries are pruned after a while; the game asks for its verdict well before.
CREATE INDEX queued_submissions_by_decision ON queued_submissions (decided_at) WHERE answer_status IS NOT NULL;

-- Rate buckets shared by every copy of the service (--shared-limits): a token bucket per scope
-- and key. A bucket that has filled up again holds nothing a fresh one would not, so the
-- janitor removes those; the table holds only the keys that count right now.
CREATE TABLE rate_buckets (
  scope   text NOT NULL,
  key     text NOT NULL,
  tokens  double precision NOT NULL,
  at      timestamptz NOT NULL,
  full_at timestamptz NOT NULL,           -- when the bucket is full again
  PRIMARY KEY (scope, key)
);
CREATE INDEX rate_buckets_by_full ON rate_buckets (full_at);

-- The replica's staleness: a service copy reading from a replica writes its own clock here on
-- the primary and reads it back from the replica.
CREATE TABLE replica_heartbeat (
  writer  text PRIMARY KEY,
  at_ms   bigint NOT NULL
);
