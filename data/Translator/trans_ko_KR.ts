<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR" sourcelanguage="zh_CN">
<context>
    <name>CammerSingleton</name>
    <message>
        <source>颜色斑点</source>
        <translation>색상 반점</translation>
    </message>
    <message>
        <source>AI缺陷</source>
        <translation>AI 결함</translation>
    </message>
    <message>
        <source>温度检测</source>
        <translation>온도 검출</translation>
    </message>
</context>
</TS>
