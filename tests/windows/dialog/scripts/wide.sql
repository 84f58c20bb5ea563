CREATE TABLE wide (id INTEGER, note TEXT);
INSERT INTO wide VALUES (1, 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note wide note');
SELECT id, note FROM wide;
SELECT nope FROM wide;
