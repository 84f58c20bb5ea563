SELECT 'it''s; quoted', 'two;
lines';
SELECT E'escaped \' quote; and \\ backslash', E'tab\there';
SELECT 'C:\dir\', 'ok';
SELECT "Column;Name" FROM (SELECT 1 AS "Column;Name") q;
SELECT "say ""hi"";" FROM (SELECT 1 AS "say ""hi"";") q;
SELECT U&'d\0061t\+000061;', U&"col;x" FROM (SELECT 1 AS "col;x") q;
SELECT N'national;', B'1010', X'1F', e'lower e;';
SELECT 'a'
    'b;c';
SELECT E'first'
'\';
SELECT 'after the continuation';
SELECT $$dollar; quoted$$, $tag$ with $$ inside; $tag$, $a$$b$ not$b$ yet;$a$;
SELECT $1text$;$1text$;
SELECT (1
;
);
SELECT ARRAY[1, 2] AS "arr;", '{a,b}'::text[] AS t;
SELECT 1::int, 'x'::text AS "x";
SELECT a$b FROM (SELECT 1 AS a$b) s; SELECT 'end'
