CREATE TABLE uzytkownik_sesja (produkt VARCHAR(50) NOT NULL, id_uzytkownik INTEGER NOT NULL, komputer VARCHAR(128), data_startu TIMESTAMP, przejecie_komputer VARCHAR(128), przejecie_data TIMESTAMP, CONSTRAINT pk_uzytkownik_sesja PRIMARY KEY (produkt, id_uzytkownik));
INSERT INTO wersja_bazy (modul, wersja, opis, data_wykonania) VALUES ('UzytkownicySesje', 1, 'Sesje zalogowanych użytkowników', '2026-01-01 00:00:00');
INSERT INTO wersja_bazy (modul, wersja, opis, data_wykonania) VALUES ('UzytkownicySesje', 2, 'Przejęcie sesji użytkownika', '2026-01-01 00:00:00');
