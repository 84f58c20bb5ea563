CREATE TABLE crlf (v text);
INSERT INTO crlf VALUES ('a
b');
SELECT 1; SELECT
  2;
SELECT $$x
y$$
