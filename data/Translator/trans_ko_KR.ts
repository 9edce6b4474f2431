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
    <message>
        <source>最小面积</source>
        <translation>최소 면적</translation>
    </message>
    <message>
        <source>最大面积</source>
        <translation>최대 면적</translation>
    </message>
    <message>
        <source>最小灰度</source>
        <translation>최소 계조</translation>
    </message>
    <message>
        <source>最大灰度</source>
        <translation>최대 계조</translation>
    </message>
    <message>
        <source>灵敏度</source>
        <translation>감도</translation>
    </message>
    <message>
        <source>报警面积</source>
        <translation>경보 면적</translation>
    </message>
    <message>
        <source>过滤尺寸</source>
        <translation>필터 크기</translation>
    </message>
    <message>
        <source>%1次检测</source>
        <translation>%1차 검사</translation>
    </message>
    <message>
        <source>成品检测</source>
        <translation>제품 검사</translation>
    </message>
    <message>
        <source>模腔检测</source>
        <translation>금형 검사</translation>
    </message>
    <message>
        <source>确定要同步%1参数到%2吗？</source>
        <translation>%1 파라미터를 %2(으)로 동기화하시겠습니까?</translation>
    </message>
</context>
<context>
    <name>CComp_DialogFrame</name>
    <message>
        <source>确定</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>CComp_SimpMsgBox</name>
    <message>
        <source>取消</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>CComp_ProgressDialog</name>
    <message>
        <source>please wait...</source>
        <translation>잠시 기다려 주십시오...</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>NumCharInput</name>
    <message>
        <source>确定</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>EditAutoFocusBox</name>
    <message>
        <source>缩小</source>
        <translation>축소</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>확대</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>否</source>
        <translation>아니오</translation>
    </message>
    <message>
        <source>是</source>
        <translation>예</translation>
    </message>
</context>
<context>
    <name>WarnDialog</name>
    <message>
        <source>确定</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>ExportDataSelectDlg</name>
    <message>
        <source>导出</source>
        <translation>내보내기</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>종료</translation>
    </message>
    <message>
        <source>未选择要导出的文件，请重新选择</source>
        <translation>내보낼 파일이 선택되지 않았습니다.
다시 선택하십시오</translation>
    </message>
</context>
<context>
    <name>Slider</name>
    <message>
        <source>+ 1</source>
        <translation>+ 1</translation>
    </message>
    <message>
        <source>- 1</source>
        <translation>- 1</translation>
    </message>
</context>
</TS>
