/* A small tour of the script format: ";" at the end of a line or a line */
/* "GO" ends a statement; quoted text may run over lines. */
CREATE TABLE customer (id INTEGER PRIMARY KEY, name TEXT, city TEXT);
INSERT INTO customer VALUES (1, 'Ada', 'London');
INSERT INTO customer VALUES (2, 'Linus', 'Helsinki');
INSERT INTO customer VALUES (3, 'Grace', 'New York; NY');
INSERT INTO customer (id, name) VALUES (4, 'Multi-line
name with ''quotes''');
UPDATE customer SET city = 'Espoo'
 WHERE id = 2
GO
SELECT id, name, city FROM customer;
SELECT COUNT(*) AS customers FROM customer;
SELECT * FROM no_such_table;
DROP TABLE customer;
