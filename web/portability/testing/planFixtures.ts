// Hand-made plan files in the shape other planning programs write them: a project summary row,
// outline numbers, baselines nested inside tasks, an unnamed resource, time-phased data and
// assignments to nobody.

export const OTHER_WRITER_PLAN = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Project xmlns="http://schemas.microsoft.com/project">
\t<SaveVersion>14</SaveVersion>
\t<Name>Warehouse racking</Name>
\t<Title>Racking (title)</Title>
\t<Author>Someone Else</Author>
\t<CreationDate>2024-04-01T09:12:00</CreationDate>
\t<StartDate>2024-05-01T08:00:00</StartDate>
\t<Calendars>
\t\t<Calendar>
\t\t\t<UID>1</UID>
\t\t\t<Name>Standard</Name>
\t\t\t<WeekDays>
\t\t\t\t<WeekDay><DayType>0</DayType><DayWorking>0</DayWorking>
\t\t\t\t\t<TimePeriod><FromDate>2024-05-27T00:00:00</FromDate><ToDate>2024-05-27T23:59:00</ToDate></TimePeriod>
\t\t\t\t</WeekDay>
\t\t\t</WeekDays>
\t\t</Calendar>
\t</Calendars>
\t<Tasks>
\t\t<Task>
\t\t\t<UID>0</UID><ID>0</ID><Name>Warehouse racking</Name><OutlineNumber>0</OutlineNumber>
\t\t\t<OutlineLevel>0</OutlineLevel><Summary>1</Summary>
\t\t</Task>
\t\t<Task>
\t\t\t<UID>1</UID><ID>1</ID><Name>Design</Name><WBS>1</WBS><OutlineNumber>1</OutlineNumber>
\t\t\t<OutlineLevel>1</OutlineLevel><Start>2024-05-01T08:00:00</Start><Finish>2024-05-03T17:00:00</Finish>
\t\t\t<Summary>1</Summary><Milestone>0</Milestone>
\t\t</Task>
\t\t<Task>
\t\t\t<UID>2</UID><ID>2</ID><Name>Survey site</Name><OutlineNumber>1.1</OutlineNumber>
\t\t\t<OutlineLevel>2</OutlineLevel><Start>2024-05-01T08:00:00</Start><Finish>2024-05-01T17:00:00</Finish>
\t\t\t<Work>PT7H30M0S</Work><PercentComplete>100</PercentComplete>
\t\t\t<ExtendedAttribute><FieldID>188743731</FieldID><Value>North</Value></ExtendedAttribute>
\t\t</Task>
\t\t<Task>
\t\t\t<UID>3</UID><ID>3</ID><Name>Drawings signed off</Name><OutlineNumber>1.2</OutlineNumber>
\t\t\t<OutlineLevel>2</OutlineLevel><Start>2024-05-03T17:00:00</Start><Finish>2024-05-03T17:00:00</Finish>
\t\t\t<Milestone>1</Milestone>
\t\t\t<PredecessorLink><PredecessorUID>2</PredecessorUID><Type>1</Type><CrossProject>0</CrossProject><LinkLag>0</LinkLag><LagFormat>7</LagFormat></PredecessorLink>
\t\t</Task>
\t\t<Task>
\t\t\t<UID>5</UID><ID>4</ID><Name>Install</Name><OutlineNumber>2</OutlineNumber>
\t\t\t<OutlineLevel>1</OutlineLevel>
\t\t\t<Baseline><Number>0</Number><Start>2024-04-29T08:00:00</Start><Finish>2024-05-10T17:00:00</Finish><Cost>12000</Cost></Baseline>
\t\t\t<Start>2024-05-06T08:00:00</Start><Finish>2024-05-17T17:00:00</Finish>
\t\t\t<Work>P10DT0H0M0S</Work><PercentComplete>25</PercentComplete><Cost>15000</Cost>
\t\t\t<Notes>Bring the forklift &amp; a spare</Notes>
\t\t\t<PredecessorLink><PredecessorUID>3</PredecessorUID><Type>3</Type><LinkLag>4800</LinkLag><LagFormat>7</LagFormat></PredecessorLink>
\t\t\t<PredecessorLink><PredecessorUID>99</PredecessorUID><Type>1</Type><LinkLag>0</LinkLag></PredecessorLink>
\t\t</Task>
\t</Tasks>
\t<Resources>
\t\t<Resource><UID>0</UID><ID>0</ID><Type>1</Type></Resource>
\t\t<Resource><UID>1</UID><ID>1</ID><Name>Rack Co</Name><StandardRate>25.50/h</StandardRate></Resource>
\t\t<Resource><UID>2</UID><ID>2</ID><Name>Jo Bloggs</Name><StandardRate>0</StandardRate></Resource>
\t</Resources>
\t<Assignments>
\t\t<Assignment><UID>1</UID><TaskUID>5</TaskUID><ResourceUID>1</ResourceUID><Units>1</Units>
\t\t\t<TimephasedData><Type>1</Type><UID>1</UID><Start>2024-05-06T08:00:00</Start><Value>PT8H0M0S</Value></TimephasedData>
\t\t</Assignment>
\t\t<Assignment><UID>2</UID><TaskUID>5</TaskUID><ResourceUID>2</ResourceUID><Units>0.5</Units></Assignment>
\t\t<Assignment><UID>3</UID><TaskUID>5</TaskUID><ResourceUID>1</ResourceUID><Units>1</Units></Assignment>
\t\t<Assignment><UID>4</UID><TaskUID>1</TaskUID><ResourceUID>-65535</ResourceUID><Units>1</Units></Assignment>
\t</Assignments>
</Project>
`;

// Prefixed elements, as a namespace-aware writer may produce them, and nothing but the
// project summary row.
export const SUMMARY_ONLY_PLAN = `<?xml version="1.0" encoding="UTF-8"?>
<msp:Project xmlns:msp="http://schemas.microsoft.com/project">
  <msp:Name>Empty</msp:Name>
  <msp:Tasks>
    <msp:Task><msp:UID>0</msp:UID><msp:Name>Empty</msp:Name></msp:Task>
  </msp:Tasks>
</msp:Project>
`;
