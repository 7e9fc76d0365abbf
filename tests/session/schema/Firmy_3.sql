CREATE TABLE firma (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, rodzaj SMALLINT DEFAULT 1 NOT NULL, nazwa_skrocona VARCHAR(100) NOT NULL, nazwa VARCHAR(512) NOT NULL, nip VARCHAR(10), email VARCHAR(255), imie VARCHAR(100), nazwisko VARCHAR(100), data_urodzenia TIMESTAMP, telefon VARCHAR(16), adres_linia1 VARCHAR(512), adres_linia2 VARCHAR(512), data_utworzenia TIMESTAMP, data_modyfikacji TIMESTAMP, regon VARCHAR(14), data_rozpoczecia TIMESTAMP, CONSTRAINT ck_firma_rodzaj CHECK (rodzaj BETWEEN 1 AND 2), CONSTRAINT ck_firma_identyfikator CHECK ((rodzaj = 1 AND nip IS NOT NULL) OR (rodzaj = 2 AND email IS NOT NULL)));
CREATE UNIQUE INDEX uq_firma_nip ON firma (nip) WHERE nip IS NOT NULL;
CREATE UNIQUE INDEX uq_firma_email ON firma (email) WHERE rodzaj = 2;
INSERT INTO wersja_bazy (modul, wersja, opis, data_wykonania) VALUES ('Firmy', 1, 'Tabela firm', '2026-01-01 00:00:00');
INSERT INTO wersja_bazy (modul, wersja, opis, data_wykonania) VALUES ('Firmy', 2, 'REGON firmy', '2026-01-01 00:00:00');
INSERT INTO wersja_bazy (modul, wersja, opis, data_wykonania) VALUES ('Firmy', 3, 'Data rozpoczęcia działalności firmy', '2026-01-01 00:00:00');
