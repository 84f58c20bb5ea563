-- a comment before anything; with a semicolon
/* a block comment; before the statement */
CREATE TABLE notes (id int, body text); -- trailing; comment
/* nested /* comments ; */ still in it; */ INSERT INTO notes VALUES (1, 'x');
INSERT INTO notes -- a comment in the middle; of it
VALUES (2, 'y');
SELECT /* inline; */ count(*) FROM notes; SELECT 2 -- and a last one
;
/* a comment alone */;
/*
 multi-line;
 comment
*/
SELECT 3;--tight
SELECT 4/* no space */;
SELECT 5 */* a comment right after an operator */ 1;
SELECT 6 - -1;
SELECT 7 --;
;
-- the script ends in a comment; nothing runs after it
