-- Schema of the game's three SQLite databases: the catalogue (info20.db), the
-- player cards (players20.db, one table per quality code) and the player's own
-- state (saved20.db). The content tool builds the shipped files from it and the
-- test fixtures build their small catalogues from it, so both always agree.
--
-- How to read this file (a tool picks the statements apart by these markers):
--   * A line "-- database: <file name>" starts the statements of that file;
--     they run until the next such line or the end of the file.
--   * Inside "players20.db", the line "-- quality table template" starts a
--     template that is run once per quality code (every Id of playerquality),
--     with each "{{code}}" replaced by the code. A code must match [a-z0-9]+
--     before it is put in; nothing else is ever substituted.
--   * Statements end with ";" at the end of a line. Lines starting with "--"
--     are comments. No statement contains a ";" inside a literal.
--   * The library embeds this text: tavrin::data::schemaStatements(file,
--     codes) in src/data/Schema.h returns the ready statements of one file.
--
-- Column order is the contract: every reader addresses fields by position, so
-- columns are never reordered or inserted in the middle.
--
-- Declared types. The game writes and reads every cell as text. The declared
-- affinities make SQLite store numeric texts as numbers, so that comparing and
-- ordering are numeric ("VALUE <= balance", "COUNT > 1", "ORDER BY CLASSWORTH
-- DESC, RATING DESC", "sortQuality != -1") while a cell still reads back as the
-- same decimal text ("87" stays "87"):
--   INTEGER  ids of cards, packs and challenges, ratings, attributes, flags,
--            values, counts, scores, overall strengths;
--   NUMERIC  CLASSWORTH (a decimal such as 1.5, or a whole number that must
--            read back without a ".0");
--   TEXT     codes, names, nation/league/club ids (compared as text), colours,
--            player keys, reward strings, filters that may be empty.
-- An empty text in an INTEGER column stays an empty text.
--
-- Row order. No catalogue table uses an INTEGER PRIMARY KEY: a query without
-- ORDER BY then returns rows in insertion order, which is the order the
-- screens list catalogue rows in. Uniqueness comes from UNIQUE constraints.

-- database: info20.db

CREATE TABLE packs (
  Id INTEGER NOT NULL UNIQUE,
  image TEXT,
  cardCount INTEGER,
  guaranteeQuality TEXT,
  guaranteeRating INTEGER,
  price INTEGER,
  odds TEXT,
  nationFilter TEXT,
  positionFilter TEXT,
  leagueFilter TEXT,
  labelY INTEGER,
  labelColor TEXT,
  weekday TEXT
);

CREATE TABLE playerquality (
  Id TEXT NOT NULL UNIQUE,
  name TEXT,
  sortQuality INTEGER,
  hiddenTextColor TEXT,
  textColor TEXT,
  lineColor TEXT
);

CREATE TABLE nations (
  Id TEXT NOT NULL UNIQUE,
  name TEXT
);

CREATE TABLE leagues (
  Id TEXT NOT NULL UNIQUE,
  name TEXT
);

CREATE TABLE clubs (
  Id TEXT NOT NULL UNIQUE,
  league TEXT,
  name TEXT
);

CREATE TABLE formations (
  name TEXT NOT NULL UNIQUE,
  slot1 TEXT,
  slot2 TEXT,
  slot3 TEXT,
  slot4 TEXT,
  slot5 TEXT,
  slot6 TEXT,
  slot7 TEXT,
  slot8 TEXT,
  slot9 TEXT,
  slot10 TEXT,
  slot11 TEXT,
  links TEXT
);

CREATE TABLE sbc (
  id INTEGER NOT NULL UNIQUE,
  picture TEXT,
  title TEXT,
  description TEXT,
  category TEXT,
  subcategory TEXT,
  reward TEXT
);

CREATE TABLE sbcinfo (
  id INTEGER NOT NULL UNIQUE,
  formation TEXT,
  playerCount INTEGER,
  qualities TEXT,
  rating INTEGER,
  chemistry INTEGER,
  differentLeagues INTEGER,
  sameLeague INTEGER,
  leagues TEXT,
  differentNations INTEGER,
  sameNation INTEGER,
  nations TEXT,
  differentClubs INTEGER,
  sameClub INTEGER,
  clubs TEXT,
  playerName TEXT,
  presetSlots TEXT
);

CREATE TABLE presavedsquads (
  squadName TEXT NOT NULL UNIQUE,
  formation TEXT,
  player0 TEXT,
  player1 TEXT,
  player2 TEXT,
  player3 TEXT,
  player4 TEXT,
  player5 TEXT,
  player6 TEXT,
  player7 TEXT,
  player8 TEXT,
  player9 TEXT,
  player10 TEXT,
  overall INTEGER,
  rewards TEXT
);

-- database: players20.db

-- quality table template
CREATE TABLE "{{code}}" (
  ID INTEGER UNIQUE,
  CLASSID TEXT,
  NAME TEXT,
  RATING INTEGER,
  POSITION TEXT,
  PACE INTEGER,
  SHOOT INTEGER,
  PASSING INTEGER,
  DRIBBLING INTEGER,
  DEFENDING INTEGER,
  PHYSICAL INTEGER,
  NATION TEXT,
  CLUB TEXT,
  FACE TEXT,
  LEAGUE TEXT,
  CLASSWORTH NUMERIC,
  ISACTIVE INTEGER,
  ISNEWTOTW INTEGER,
  VALUE INTEGER
);
-- Few indexes on purpose: every connection parses the whole schema before its
-- first statement, and a card view opens one for a single card. Pack draws
-- keep the matching rows of a filter once read, so only the first draw of a
-- filter scans; the indexes serve that scan, the market's order and the
-- collection's counts by nation and club.
CREATE INDEX "{{code}}_draw_nation" ON "{{code}}" (NATION, ISNEWTOTW, ISACTIVE);
-- The unfiltered draw, the "gr" id rule and the guarantee band read only
-- this index: CAST(ID AS INT) and CAST(RATING AS INT) are computed from it.
CREATE INDEX "{{code}}_draw" ON "{{code}}" (ISNEWTOTW, ISACTIVE, ID, RATING);
CREATE INDEX "{{code}}_club" ON "{{code}}" (CLUB);
-- The market's UNION orders by class and rating and then by the remaining
-- columns (ID first): with ID and CLASSID in the index each table's part
-- comes out in that order and the merge stops after the page.
CREATE INDEX "{{code}}_order" ON "{{code}}" (CLASSWORTH DESC, RATING DESC, ID, CLASSID);

-- database: saved20.db

CREATE TABLE savedPlayers (
  ID INTEGER NOT NULL,
  CLASSID TEXT NOT NULL,
  NAME TEXT,
  RATING INTEGER,
  POSITION TEXT,
  PACE INTEGER,
  SHOOT INTEGER,
  PASSING INTEGER,
  DRIBBLING INTEGER,
  DEFENDING INTEGER,
  PHYSICAL INTEGER,
  NATION TEXT,
  CLUB TEXT,
  FACE TEXT,
  LEAGUE TEXT,
  CLASSWORTH NUMERIC,
  ISACTIVE INTEGER,
  ISNEWTOTW INTEGER,
  VALUE INTEGER,
  COUNT INTEGER NOT NULL DEFAULT 1 CHECK (COUNT >= 0),
  UNIQUE (ID, CLASSID)
);
-- Club pages list the best worth and rating first, over the whole club or
-- one quality, nation or club, twelve at a time: each of these indexes hands
-- out the first page without sorting the club. The name completes the count
-- of a quality, nation or club (count(name)) without reading the cards.
CREATE INDEX savedPlayers_byWorth ON savedPlayers (CLASSWORTH DESC, RATING DESC);
CREATE INDEX savedPlayers_classByWorth ON savedPlayers (CLASSID, CLASSWORTH DESC, RATING DESC, NAME);
CREATE INDEX savedPlayers_nationByWorth ON savedPlayers (NATION, CLASSWORTH DESC, RATING DESC, NAME);
CREATE INDEX savedPlayers_clubByWorth ON savedPlayers (CLUB, CLASSWORTH DESC, RATING DESC, NAME);
-- The cards the market may sell (spare copies of active cards), with what a
-- sale of them is worth: the sell page, the sell-all price and sale.
CREATE INDEX savedPlayers_spares
  ON savedPlayers (CLASSWORTH DESC, RATING DESC, NAME, VALUE, COUNT, ISACTIVE)
  WHERE COUNT > 1 AND ISACTIVE = 1;
-- The count of the whole club.
CREATE INDEX savedPlayers_names ON savedPlayers (NAME);

CREATE TABLE savedPacks (
  packName TEXT NOT NULL UNIQUE,
  player0 TEXT,
  player1 TEXT,
  player2 TEXT,
  player3 TEXT,
  player4 TEXT,
  player5 TEXT,
  player6 TEXT,
  player7 TEXT,
  player8 TEXT,
  player9 TEXT,
  player10 TEXT,
  player11 TEXT,
  score INTEGER,
  selectedPack INTEGER
);
-- Saved packs are listed best score first (and the best one shown at start).
CREATE INDEX savedPacks_byScore ON savedPacks (CAST(score AS INTEGER) DESC);

CREATE TABLE savedMyPacks (
  ID INTEGER NOT NULL UNIQUE,
  COUNT INTEGER NOT NULL DEFAULT 0 CHECK (COUNT >= 0)
);

CREATE TABLE savedSquads (
  squadName TEXT NOT NULL UNIQUE,
  formation TEXT,
  player0 TEXT,
  player1 TEXT,
  player2 TEXT,
  player3 TEXT,
  player4 TEXT,
  player5 TEXT,
  player6 TEXT,
  player7 TEXT,
  player8 TEXT,
  player9 TEXT,
  player10 TEXT,
  overall INTEGER
);
-- Saved squads are listed strongest first (and the best one shown at start).
CREATE INDEX savedSquads_byOverall ON savedSquads (CAST(overall AS INTEGER) DESC);

CREATE TABLE savedSBC (
  id INTEGER NOT NULL UNIQUE,
  Category TEXT,
  SubCategory TEXT
);

-- The coin balance and the first-start mark: one row, id 1, written only
-- through ClubLedger (moveCoins, startClub). No row means a club that was
-- never started. The CHECK repeats kMaxBalance of ClubLedger.h.
CREATE TABLE club (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  balance INTEGER NOT NULL DEFAULT 0 CHECK (balance BETWEEN 0 AND 2000000000),
  started INTEGER NOT NULL DEFAULT 0
);

-- Every coin movement, in the transaction of the club change it pays for;
-- the amounts sum to club.balance.
CREATE TABLE ledger (
  id INTEGER PRIMARY KEY,
  at TEXT NOT NULL,
  reason TEXT NOT NULL,
  amount INTEGER NOT NULL,
  balanceAfter INTEGER NOT NULL,
  paidFor TEXT NOT NULL DEFAULT ''
);

-- Every change of the club's owned packs and cards, in the transaction of
-- the change (with its coins, when it moved any): a pack bought (packs +N),
-- rewarded (+N), opened (packs -1 for an owned pack, cards +n). With the
-- ledger it accounts for the whole club: the packs of an id sum to its owned
-- count, the cards to the club's card count.
CREATE TABLE clubLog (
  id INTEGER PRIMARY KEY,
  at TEXT NOT NULL,
  reason TEXT NOT NULL,
  packId TEXT NOT NULL DEFAULT '',
  packs INTEGER NOT NULL DEFAULT 0,
  cards INTEGER NOT NULL DEFAULT 0
);

-- Every pack the club opened, written in the transaction that paid for it
-- and added its cards (PackHistory.h): local time, pack id, how it was had
-- ('free', 'owned', 'advert'), the odds text it was drawn with, the slot of
-- its best card and whether that card got the walkout.
CREATE TABLE packHistory (
  id INTEGER PRIMARY KEY,
  openedAt TEXT NOT NULL,
  packId TEXT NOT NULL,
  source TEXT NOT NULL,
  odds TEXT NOT NULL DEFAULT '',
  best INTEGER NOT NULL DEFAULT 0,
  walkout INTEGER NOT NULL DEFAULT 0,
  cardCount INTEGER NOT NULL DEFAULT 0
);

-- The cards of each opened pack in draw order: the card, the draw group its
-- quality was rolled in and whether the pack's guarantee put it in (such a
-- card is left out when the odds are checked).
CREATE TABLE packHistoryCards (
  historyId INTEGER NOT NULL,
  slot INTEGER NOT NULL,
  playerKey TEXT NOT NULL,
  quality TEXT NOT NULL,
  name TEXT,
  rating INTEGER,
  drawGroup INTEGER,
  guaranteed INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (historyId, slot)
) WITHOUT ROWID;

-- A trade confirm this club sent and has not yet seen the end of (written
-- before the confirm goes out, removed in the transaction that applies the
-- trade or learns that none was made): the secret whose SHA-256 went with
-- the confirm, both offers as confirmed (the room's offer texts, as JSON),
-- the room server it went to, the local time, and whether the player was
-- told that the server could not say what became of it.
CREATE TABLE pendingTrade (
  secret TEXT PRIMARY KEY,
  mine TEXT NOT NULL,
  theirs TEXT NOT NULL,
  server TEXT NOT NULL,
  createdAt TEXT NOT NULL,
  told INTEGER NOT NULL DEFAULT 0
);
