-- The game server's schema for PostgreSQL, applied at every start in one transaction while the
-- server holds the migration lock, so that several servers starting together on one database
-- apply it once. Every statement may run again on a database that already has it.
CREATE TABLE IF NOT EXISTS players (
  player_id   TEXT PRIMARY KEY,
  game_id     TEXT NOT NULL DEFAULT '',
  ad_coin     INTEGER NOT NULL DEFAULT 0,
  ad_count    INTEGER NOT NULL DEFAULT 0,
  daily_coin  INTEGER NOT NULL DEFAULT 0,   -- advert coins booked on daily_date
  daily_date  TEXT NOT NULL DEFAULT '',
  wechat_user TEXT NOT NULL DEFAULT '',
  wechat_open TEXT NOT NULL DEFAULT '',
  created_at  TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS sessions (
  token      TEXT PRIMARY KEY,
  player_id  TEXT NOT NULL REFERENCES players(player_id),
  sign_key   TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS sessions_player ON sessions(player_id);
CREATE TABLE IF NOT EXISTS audit_reports (
  id       BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  content  TEXT NOT NULL,
  at       TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);
INSERT INTO schema_version (version) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM schema_version);

-- Version 2: the payout ledger. One row per payout; the key makes a second payout of one
-- (player, withdraw id) impossible whatever the server processes do.
CREATE TABLE IF NOT EXISTS ledger (
  player_id    TEXT NOT NULL REFERENCES players(player_id),
  withdraw_id  TEXT NOT NULL,
  amount       BIGINT NOT NULL,             -- ten-thousandths of a yuan
  ad_coin_cost INTEGER NOT NULL DEFAULT 0,
  at           TEXT NOT NULL,
  outcome      TEXT NOT NULL,
  seq          BIGINT GENERATED ALWAYS AS IDENTITY,  -- the order of writing, for payouts of one second
  PRIMARY KEY (player_id, withdraw_id)
);
UPDATE schema_version SET version = 2 WHERE version < 2;

-- Version 3: real-name results, one per player. The identity number itself is never stored.
CREATE TABLE IF NOT EXISTS real_names (
  player_id   TEXT PRIMARY KEY,
  real_name   TEXT NOT NULL,
  id_masked   TEXT NOT NULL,               -- all but the last four characters masked
  id_md5      TEXT NOT NULL,
  birth_date  TEXT NOT NULL,               -- yyyy-MM-dd, the age is worked out on each answer
  status      INTEGER NOT NULL,            -- 1 verified, 2 being checked
  pi          TEXT NOT NULL,
  verified_at TEXT NOT NULL
);
UPDATE schema_version SET version = 3 WHERE version < 3;

-- Version 4: what a payout must have been earned by, and who it may go to. The daily benefits'
-- videos are counted a day at a time on their own (they are never advert coins); each player's
-- adverts of the current minute; what each WeChat account was paid a day; and one player per
-- WeChat account. A player's first connect is players.created_at.
CREATE TABLE IF NOT EXISTS benefit_videos (
  player_id TEXT NOT NULL REFERENCES players(player_id),
  day       TEXT NOT NULL,                -- yyyy-MM-dd, the server's clock
  videos    INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (player_id, day)
);
CREATE TABLE IF NOT EXISTS advert_minutes (
  player_id TEXT PRIMARY KEY REFERENCES players(player_id),
  minute    TEXT NOT NULL,                -- yyyy-MM-dd HH:mm, the server's clock
  adverts   INTEGER NOT NULL DEFAULT 0    -- both kinds, counted in that minute
);
CREATE TABLE IF NOT EXISTS open_id_days (
  open_id TEXT NOT NULL,
  day     TEXT NOT NULL,                  -- yyyy-MM-dd, the server's clock
  payouts INTEGER NOT NULL DEFAULT 0,
  amount  BIGINT NOT NULL DEFAULT 0,      -- ten-thousandths of a yuan
  PRIMARY KEY (open_id, day)
);
-- Bindings from before an account belonged to one player: the player who connected first keeps
-- it, the others are released (kept here for the operator) and may bind an account of their own.
-- This and the first connects below are done once, on the way from version 3.
CREATE TABLE IF NOT EXISTS released_bindings (
  player_id   TEXT NOT NULL,
  wechat_user TEXT NOT NULL,
  wechat_open TEXT NOT NULL,
  released_at TEXT NOT NULL
);
INSERT INTO released_bindings (player_id, wechat_user, wechat_open, released_at)
SELECT p.player_id, p.wechat_user, p.wechat_open, to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS') FROM players p
WHERE (SELECT max(version) FROM schema_version) < 4
  AND p.wechat_open IN (SELECT wechat_open FROM players WHERE wechat_open <> '' GROUP BY wechat_open HAVING count(*) > 1)
  AND EXISTS (SELECT 1 FROM players q WHERE q.wechat_open = p.wechat_open AND
              (q.created_at < p.created_at OR (q.created_at = p.created_at AND q.player_id < p.player_id)));
UPDATE players SET wechat_user = '', wechat_open = ''
WHERE (SELECT max(version) FROM schema_version) < 4
  AND wechat_open IN (SELECT wechat_open FROM players WHERE wechat_open <> '' GROUP BY wechat_open HAVING count(*) > 1)
  AND EXISTS (SELECT 1 FROM players q WHERE q.wechat_open = players.wechat_open AND
              (q.created_at < players.created_at OR (q.created_at = players.created_at AND q.player_id < players.player_id)));
-- Once as well: CREATE INDEX locks the table against every write even when the index is there,
-- and this runs at every start, after the sessions' index above has locked the sessions: a
-- server connecting players meanwhile would wait on one while holding the other.
DO $$ BEGIN
  IF (SELECT max(version) FROM schema_version) < 4 THEN
    CREATE UNIQUE INDEX IF NOT EXISTS players_wechat_open ON players (wechat_open) WHERE wechat_open <> '';
  END IF;
END $$;
-- A player row without its first connect takes its first session's.
UPDATE players SET created_at = COALESCE((SELECT min(s.created_at) FROM sessions s
                                          WHERE s.player_id = players.player_id AND s.created_at <> ''), '')
WHERE (SELECT max(version) FROM schema_version) < 4 AND created_at = '';
UPDATE schema_version SET version = 4 WHERE version < 4;

-- Version 5: one session per player. A connect takes the place of the player's earlier session,
-- so an old token stops working and the table keeps one row per player. Once, while the index
-- is not there yet: of each player's sessions the newest stays.
DELETE FROM sessions
 WHERE to_regclass('sessions_one_per_player') IS NULL
   AND EXISTS (SELECT 1 FROM sessions newer WHERE newer.player_id = sessions.player_id
                 AND (newer.created_at, newer.token) > (sessions.created_at, sessions.token));
CREATE UNIQUE INDEX IF NOT EXISTS sessions_one_per_player ON sessions(player_id);
UPDATE schema_version SET version = 5 WHERE version < 5;

-- Version 6: real-name results that give the identity number away to nobody without the server's
-- key. The MD5 of version 3 and the birth date beside the last four characters let anyone holding
-- a row work the number out; a result keeps instead the number's keyed digest (filled in by the
-- service, so empty for the rows moved here) and either the last four characters (an adult) or
-- the day the person turns 18 (a minor; a 29 February birthday comes on 1 March). Moved rows lose
-- their MD5, an adult's birth date and a minor's last four; a row whose birth date does not read
-- is dropped (the server logs both counts). The old table goes: version 3's statement above makes
-- it again, empty, at each start, and this drops it again.
CREATE TABLE IF NOT EXISTS real_name_results (
  player_id   TEXT PRIMARY KEY,
  real_name   TEXT NOT NULL,
  id_masked   TEXT NOT NULL,               -- "*" but for the last four; all "*" while adult_on is kept
  id_digest   TEXT NOT NULL,               -- HMAC-SHA256 of the number under the server's key, 32 hex
  adult_on    TEXT NOT NULL,               -- yyyy-MM-dd the person turns 18 while that lies ahead, else ''
  status      INTEGER NOT NULL,            -- 1 verified, 2 being checked
  pi          TEXT NOT NULL,
  verified_at TEXT NOT NULL
);
INSERT INTO real_name_results (player_id, real_name, id_masked, id_digest, adult_on, status, pi, verified_at)
  SELECT player_id, real_name,
         CASE WHEN adult_on > current_date THEN '******************' ELSE id_masked END,
         '',
         CASE WHEN adult_on > current_date THEN to_char(adult_on, 'YYYY-MM-DD') ELSE '' END,
         status, pi, verified_at
  FROM (SELECT player_id, real_name, id_masked, status, pi, verified_at,
               -- each step only once the one before holds: no text that is not a date reaches a cast
               CASE WHEN birth_date !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' THEN NULL
                    WHEN substr(birth_date, 1, 4)::int < 1900 OR substr(birth_date, 6, 2)::int NOT BETWEEN 1 AND 12 THEN NULL
                    WHEN substr(birth_date, 9, 2)::int NOT BETWEEN 1 AND extract(day FROM
                         make_date(substr(birth_date, 1, 4)::int, substr(birth_date, 6, 2)::int, 1)
                         + interval '1 month' - interval '1 day')::int THEN NULL
                    WHEN substr(birth_date, 6, 5) = '02-29' THEN make_date(substr(birth_date, 1, 4)::int + 18, 3, 1)
                    ELSE (birth_date::date + interval '18 years')::date END AS adult_on
        FROM real_names
        WHERE (SELECT max(version) FROM schema_version) < 6) moved
  WHERE adult_on IS NOT NULL;
DROP TABLE IF EXISTS real_names;
UPDATE schema_version SET version = 6 WHERE version < 6;

-- Version 7: what the operator changes while the game runs, and what finds a player again. Audit
-- mode and the table bundles published (the newest is served) are the server's own state, here so
-- that a restart keeps them and every server on one database serves the same. A payout row keeps
-- the feature that paid it (rows from before take it from their id's range, docs/withdraw-ids.md);
-- a player keeps the number the game's user centre shows, sent with the connect.
CREATE TABLE IF NOT EXISTS server_state (
  id       INTEGER PRIMARY KEY CHECK (id = 1),
  audit    INTEGER NOT NULL DEFAULT 0,   -- 1: the version record says the build is under review
  audit_at TEXT NOT NULL DEFAULT ''
);
INSERT INTO server_state (id) VALUES (1) ON CONFLICT (id) DO NOTHING;
CREATE TABLE IF NOT EXISTS table_bundles (
  version      INTEGER PRIMARY KEY,
  bundle       TEXT NOT NULL,            -- the TableJson as served (enciphered on the way out)
  published_at TEXT NOT NULL
);
-- The tables are altered only on the way from an older version: ALTER TABLE takes its table's
-- strongest lock even when the column is there, and a server preparing its statements at the same
-- moment would deadlock with it.
DO $$ BEGIN
  IF (SELECT max(version) FROM schema_version) < 7 THEN
    ALTER TABLE ledger ADD COLUMN IF NOT EXISTS feature TEXT NOT NULL DEFAULT '';
    ALTER TABLE players ADD COLUMN IF NOT EXISTS display_id TEXT NOT NULL DEFAULT '';
  END IF;
END $$;
UPDATE ledger SET feature = CASE WHEN withdraw_id !~ '^[0-9]{1,12}$' THEN 'unknown'
                                 WHEN withdraw_id::bigint < 1000 THEN 'withdraw_screen'
                                 WHEN withdraw_id::bigint < 1000000 THEN 'daily_benefits'
                                 WHEN withdraw_id::bigint < 2000000 THEN 'seven_day_goals'
                                 ELSE 'new_player_tiers' END
 WHERE feature = '' AND (SELECT max(version) FROM schema_version) < 7;
CREATE INDEX IF NOT EXISTS ledger_at ON ledger(at);
CREATE INDEX IF NOT EXISTS players_display_id ON players(display_id);
UPDATE schema_version SET version = 7 WHERE version < 7;

-- Version 8: what the operators' console shows and keeps. The ordinary videos of each player and
-- day (the players' row keeps only their sum), the payouts refused by reason and day (a refusal
-- writes nothing else anywhere), and the console's own log of every change an operator made: who
-- by the id of the token (never the token), what and when. Counted from this version on.
CREATE TABLE IF NOT EXISTS advert_days (
  player_id TEXT NOT NULL REFERENCES players(player_id),
  day       TEXT NOT NULL,                -- yyyy-MM-dd, the server's clock
  videos    INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (player_id, day)
);
CREATE INDEX IF NOT EXISTS advert_days_day ON advert_days(day);
CREATE TABLE IF NOT EXISTS payout_refusals (
  day      TEXT NOT NULL,                 -- yyyy-MM-dd, the server's clock
  reason   TEXT NOT NULL,
  refusals BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (day, reason)
);
CREATE TABLE IF NOT EXISTS console_audit (
  id       BIGSERIAL PRIMARY KEY,
  at       TEXT NOT NULL,                 -- yyyy-MM-dd HH:mm:ss, the server's clock
  token_id TEXT NOT NULL,                 -- the start of the token's SHA-256, in hex
  remote   TEXT NOT NULL,
  action   TEXT NOT NULL,
  detail   TEXT NOT NULL                  -- a JSON object
);
CREATE INDEX IF NOT EXISTS sessions_created_at ON sessions(created_at);
UPDATE schema_version SET version = 8 WHERE version < 8;
