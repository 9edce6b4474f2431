<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR" sourcelanguage="zh_CN">
<context>
    <name>AccountButton</name>
    <message>
        <source>切换账号</source>
        <translation>계정 전환</translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation>비밀번호 변경</translation>
    </message>
    <message>
        <source>账号管理</source>
        <translation>계정 관리</translation>
    </message>
    <message>
        <source>创建新账号</source>
        <translation>새 계정</translation>
    </message>
    <message>
        <source>登出账号</source>
        <translation>로그아웃</translation>
    </message>
</context>
<context>
    <name>AccountFaceRecognizeDlg</name>
    <message>
        <source>使用密码</source>
        <translation>비밀번호</translation>
    </message>
    <message>
        <source>开始注册</source>
        <translation>등록 시작</translation>
    </message>
    <message>
        <source>删除人脸</source>
        <translation>얼굴 삭제</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>나가기</translation>
    </message>
    <message>
        <source>人脸识别</source>
        <translation>얼굴 인식</translation>
    </message>
    <message>
        <source>注册中</source>
        <translation>등록 중</translation>
    </message>
</context>
<context>
    <name>AccountFormDlg</name>
    <message>
        <source>原密码</source>
        <translation>기존 비밀번호</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>비밀번호</translation>
    </message>
    <message>
        <source>确认密码</source>
        <translation>비밀번호 확인</translation>
    </message>
    <message>
        <source>请输入密码！</source>
        <translation>비밀번호를 입력하세요!</translation>
    </message>
    <message>
        <source>密码不能为空，请输入</source>
        <translation>비밀번호를 입력하세요</translation>
    </message>
    <message>
        <source>两次输入的密码不一致，
请确认并重新输入</source>
        <translation>두 비밀번호가 일치하지 않습니다.
확인 후 다시 입력하세요</translation>
    </message>
</context>
<context>
    <name>AccountManager</name>
    <message>
        <source>操作员</source>
        <translation>작업자</translation>
    </message>
    <message>
        <source>管理员</source>
        <translation>관리자</translation>
    </message>
    <message>
        <source>初级管理员</source>
        <translation>초급 관리자</translation>
    </message>
    <message>
        <source>厂家</source>
        <translation>제조사</translation>
    </message>
    <message>
        <source>管理员未进行人脸注册，
请管理员先通过密码登录进行注册</source>
        <translation>관리자 얼굴이 없습니다.
비밀번호로 로그인해 등록하세요</translation>
    </message>
    <message>
        <source>该账号权限不足，请登录其他账号再进行操作</source>
        <translation>이 계정은 권한이 없습니다. 다른 계정으로 로그인하세요</translation>
    </message>
    <message>
        <source>该账号(%1)没有此操作的权限，
请选择其他账号</source>
        <translation>계정(%1)은 권한이 없습니다.
다른 계정을 선택하세요</translation>
    </message>
    <message>
        <source>请输入厂家参数</source>
        <translation>제조사 코드를 입력하세요</translation>
    </message>
    <message>
        <source>账号数据保存失败，
请检查存储设备</source>
        <translation>계정 데이터 저장 실패.
저장 장치를 확인하세요</translation>
    </message>
    <message>
        <source>该账号正在删除，
修改未保存</source>
        <translation>이 계정은 삭제 중입니다.
변경 사항은 저장되지 않습니다</translation>
    </message>
    <message>
        <source>该账号已不存在，
修改未保存</source>
        <translation>이 계정은 더 이상 없습니다.
변경 사항은 저장되지 않습니다</translation>
    </message>
    <message>
        <source>该账号已经存在，
未创建</source>
        <translation>이 계정은 이미 있습니다.
생성되지 않습니다</translation>
    </message>
    <message>
        <source>成功登录</source>
        <translation> 로그인했습니다</translation>
    </message>
    <message>
        <source>成功登出</source>
        <translation> 로그아웃했습니다</translation>
    </message>
    <message>
        <source>人脸识别模型缺失，
无法使用人脸登录</source>
        <translation>얼굴 모델이 없습니다.
얼굴 로그인을 쓸 수 없습니다</translation>
    </message>
    <message>
        <source>多次识别失败，是否使用密码登录</source>
        <translation>여러 번 인식하지 못했습니다.
비밀번호로 로그인할까요?</translation>
    </message>
    <message>
        <source>未识别到人脸</source>
        <translation>얼굴을 찾지 못했습니다</translation>
    </message>
    <message>
        <source>识别到多个人脸，多余的人请退出画面</source>
        <translation>얼굴이 여러 개입니다. 한 사람만 비춰 주세요</translation>
    </message>
    <message>
        <source>未识别到对应的账户</source>
        <translation>일치하는 계정이 없습니다</translation>
    </message>
    <message>
        <source>识别到账户（%1）</source>
        <translation>계정 인식됨 (%1)</translation>
    </message>
    <message>
        <source>人脸相机通讯失败，现已重新连接</source>
        <translation>얼굴 카메라 연결이 끊겼다가
다시 연결되었습니다</translation>
    </message>
    <message>
        <source>账号文件已损坏，已另存为
%1，
账号已恢复为出厂设置！</source>
        <translation>계정 파일이 손상되어
%1(으)로 보관했습니다.
계정이 공장 설정으로 복원되었습니다!</translation>
    </message>
    <message>
        <source>账号文件被占用或无法读取，
需要登录的操作将被拒绝，
请重启设备！</source>
        <translation>계정 파일이 사용 중이거나 읽을 수 없습니다.
로그인이 필요한 조작은 거부됩니다.
장치를 다시 시작하십시오!</translation>
    </message>
</context>
<context>
    <name>AccountManagerDlg</name>
    <message>
        <source>参数设置</source>
        <translation>매개변수 설정</translation>
    </message>
    <message>
        <source>功能设置</source>
        <translation>기능 설정</translation>
    </message>
    <message>
        <source>相机设置</source>
        <translation>카메라 설정</translation>
    </message>
    <message>
        <source>创建新账号</source>
        <translation>새 계정</translation>
    </message>
    <message>
        <source>账号</source>
        <translation>계정</translation>
    </message>
    <message>
        <source>角色</source>
        <translation>역할</translation>
    </message>
    <message>
        <source>最后登录时间</source>
        <translation>마지막 로그인</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>작업</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>나가기</translation>
    </message>
    <message>
        <source>编辑账号</source>
        <translation>편집</translation>
    </message>
    <message>
        <source>人脸信息</source>
        <translation>얼굴 정보</translation>
    </message>
    <message>
        <source>删除人脸</source>
        <translation>얼굴 삭제</translation>
    </message>
    <message>
        <source>权限设置</source>
        <translation>권한 설정</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>삭제</translation>
    </message>
    <message>
        <source>未识别到相机，请切换登录方式</source>
        <translation>카메라가 없습니다.
다른 로그인 방법을 쓰세요</translation>
    </message>
    <message>
        <source>确定要删除该账号人脸数据吗？</source>
        <translation>얼굴 데이터를 삭제할까요?</translation>
    </message>
    <message>
        <source>确定要删除该账号吗？</source>
        <translation>이 계정을 삭제할까요?</translation>
    </message>
    <message>
        <source>未识别到相机，无法设置</source>
        <translation>카메라가 없어 설정할 수 없습니다</translation>
    </message>
    <message>
        <source>未识别到人脸</source>
        <translation>얼굴을 찾지 못했습니다</translation>
    </message>
    <message>
        <source>识别到多个人脸，多余的人请退出画面</source>
        <translation>얼굴이 여러 개입니다. 한 사람만 비춰 주세요</translation>
    </message>
    <message>
        <source>账号名称含有不允许的字符或过长，
无法登记人脸</source>
        <translation>계정 이름에 허용되지 않는 문자가 있거나 너무 길어
얼굴을 등록할 수 없습니다</translation>
    </message>
</context>
<context>
    <name>AccountParamDlg</name>
    <message>
        <source>启用人脸识别</source>
        <translation>얼굴 인식 사용</translation>
    </message>
    <message>
        <source>启用密码</source>
        <translation>비밀번호 사용</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>AccountPassWordDlg</name>
    <message>
        <source>请输入密码！</source>
        <translation>비밀번호를 입력하세요!</translation>
    </message>
    <message>
        <source>账号</source>
        <translation>계정</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>비밀번호</translation>
    </message>
</context>
<context>
    <name>AccountStaticPasswordDlg</name>
    <message>
        <source>请输入密码！</source>
        <translation>비밀번호를 입력하세요!</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>비밀번호</translation>
    </message>
    <message>
        <source>密码错误，请重新输入</source>
        <translation>비밀번호가 틀렸습니다. 다시 입력하세요</translation>
    </message>
</context>
<context>
    <name>AlarmWidget</name>
    <message>
        <source>自动切换模板</source>
        <translation>템플릿 자동 전환</translation>
    </message>
    <message>
        <source>重新检测</source>
        <translation>재검사</translation>
    </message>
    <message>
        <source>通过</source>
        <translation>통과</translation>
    </message>
    <message>
        <source>加入模板</source>
        <translation>템플릿 추가</translation>
    </message>
    <message>
        <source>忽略报警点</source>
        <translation>알람 지점 무시</translation>
    </message>
    <message>
        <source>设置保存失败！</source>
        <translation>설정 저장 실패!</translation>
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
    <name>CameraParamDlg</name>
    <message>
        <source>亮度</source>
        <translation>밝기</translation>
    </message>
    <message>
        <source>增益</source>
        <translation>게인</translation>
    </message>
    <message>
        <source>清晰度</source>
        <translation>선명도</translation>
    </message>
    <message>
        <source>真实度</source>
        <translation>대비</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>감마</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>취소</translation>
    </message>
</context>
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
    <name>CammerWidget</name>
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
        <translation>온도 검사</translation>
    </message>
    <message>
        <source>红色最小</source>
        <translation>빨강 최소</translation>
    </message>
    <message>
        <source>绿色最小</source>
        <translation>초록 최소</translation>
    </message>
    <message>
        <source>蓝色最小</source>
        <translation>파랑 최소</translation>
    </message>
    <message>
        <source>面积最小</source>
        <translation>면적 최소</translation>
    </message>
    <message>
        <source>红色最大</source>
        <translation>빨강 최대</translation>
    </message>
    <message>
        <source>绿色最大</source>
        <translation>초록 최대</translation>
    </message>
    <message>
        <source>蓝色最大</source>
        <translation>파랑 최대</translation>
    </message>
    <message>
        <source>面积最大</source>
        <translation>면적 최대</translation>
    </message>
    <message>
        <source>相似度</source>
        <translation>유사도</translation>
    </message>
    <message>
        <source>报警面积</source>
        <translation>경보 면적</translation>
    </message>
    <message>
        <source>最小尺寸</source>
        <translation>최소 크기</translation>
    </message>
    <message>
        <source>缩小倍数</source>
        <translation>축소 배율</translation>
    </message>
    <message>
        <source>模板 设定中</source>
        <translation>템플릿 설정 중</translation>
    </message>
    <message>
        <source>%1次重检中</source>
        <translation>%1회 재검사 중</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>대기 중</translation>
    </message>
    <message>
        <source>取样完</source>
        <translation>샘플링 완료</translation>
    </message>
    <message>
        <source>注意：温度检测算法最多有10个顶点！</source>
        <translation>주의: 온도 검사 영역의 꼭짓점은 최대 10개입니다!</translation>
    </message>
    <message>
        <source>同步至
%1</source>
        <translation>동기화 대상
%1</translation>
    </message>
    <message>
        <source>%1图片数 %2 / %3</source>
        <translation>%1 이미지 수 %2 / %3</translation>
    </message>
    <message>
        <source> 当前CCD连接失败,
请检查连线及相机连接!</source>
        <translation> 카메라 연결에 실패했습니다.
케이블과 카메라 연결을 확인하십시오!</translation>
    </message>
    <message>
        <source>双击结束</source>
        <translation>더블 클릭으로 종료</translation>
    </message>
    <message>
        <source>%1号相机 %2%3</source>
        <translation>%1번 카메라 %2%3</translation>
    </message>
    <message>
        <source>颜色：</source>
        <translation>색상: </translation>
    </message>
    <message>
        <source>总数 %1      帧率 %2</source>
        <translation>총수 %1      프레임률 %2</translation>
    </message>
    <message>
        <source>同步参数</source>
        <translation>파라미터 동기화</translation>
    </message>
    <message>
        <source>隐藏</source>
        <translation>숨기기</translation>
    </message>
    <message>
        <source>微调</source>
        <translation>미세 조정</translation>
    </message>
    <message>
        <source>忽略点文件保存失败：%1</source>
        <translation>무시 점 파일을 저장할 수 없습니다: %1</translation>
    </message>
    <message>
        <source>模板文件保存失败：%1</source>
        <translation>템플릿 파일을 저장할 수 없습니다: %1</translation>
    </message>
</context>
<context>
    <name>DataExport</name>
    <message>
        <source>正在导出</source>
        <translation>내보내는 중</translation>
    </message>
    <message>
        <source>开始数据导出,
导出进度可在主界面右下角查看</source>
        <translation>데이터 내보내기를 시작했습니다.
진행 상황은 메인 화면 오른쪽 아래에 표시됩니다</translation>
    </message>
    <message>
        <source>数据导出失败：%1</source>
        <translation>데이터 내보내기 실패: %1</translation>
    </message>
</context>
<context>
    <name>DateSeletDialog</name>
    <message>
        <source>时间：</source>
        <translation>기간:</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>사용자 지정</translation>
    </message>
    <message>
        <source>1天</source>
        <translation>1일</translation>
    </message>
    <message>
        <source>7天</source>
        <translation>7일</translation>
    </message>
    <message>
        <source>1个月</source>
        <translation>1개월</translation>
    </message>
    <message>
        <source>6个月</source>
        <translation>6개월</translation>
    </message>
    <message>
        <source>1年</source>
        <translation>1년</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>시작 날짜</translation>
    </message>
    <message>
        <source>结束时间</source>
        <translation>종료 날짜</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>DrawROIWidget</name>
    <message>
        <source>警告：该次检测没有启用！</source>
        <translation>경고: 이 검사는 사용되지 않습니다!</translation>
    </message>
    <message>
        <source>结束画四边形</source>
        <translation>사각형 그리기 종료</translation>
    </message>
    <message>
        <source>结束画圆形</source>
        <translation>원 그리기 종료</translation>
    </message>
    <message>
        <source>结束手势区域</source>
        <translation>제스처 영역 종료</translation>
    </message>
    <message>
        <source>结束区域复制</source>
        <translation>영역 복사 종료</translation>
    </message>
    <message>
        <source>模板文件保存失败：%1</source>
        <translation>템플릿 파일 저장 실패: %1</translation>
    </message>
    <message>
        <source>相机%1的区域参数保存失败，修改未生效！</source>
        <translation>카메라 %1의 영역 파라미터 저장 실패, 변경 사항이 적용되지 않았습니다!</translation>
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
    <name>FeatureParamDlg</name>
    <message>
        <source>不检测此模密码保护</source>
        <translation>이번 사이클 미검사 비밀번호 보호</translation>
    </message>
    <message>
        <source>添加为模板密码保护</source>
        <translation>템플릿 추가 비밀번호 보호</translation>
    </message>
    <message>
        <source>停止检测密码保护</source>
        <translation>검사 정지 비밀번호 보호</translation>
    </message>
    <message>
        <source>参数设置错误，需要人脸
识别与密码至少选择一种</source>
        <translation>설정 오류: 얼굴 인식과 비밀번호 중
하나 이상을 선택하세요</translation>
    </message>
</context>
<context>
    <name>IOSpecialFeaturesDialog</name>
    <message>
        <source>开始检测后忽略的周期数</source>
        <translation>검사 시작 후 무시할 사이클 수</translation>
    </message>
    <message>
        <source>停止检测后达到触发次数后提示</source>
        <translation>검사 중지 후 이 횟수만큼 트리거되면 알림</translation>
    </message>
    <message>
        <source>模腔检测OK达到次数后报警提示</source>
        <translation>금형 검사 OK가 이 횟수에 도달하면 경보</translation>
    </message>
    <message>
        <source>屏蔽顶针信号的周期数</source>
        <translation>이젝터 신호를 차단할 사이클 수</translation>
    </message>
    <message>
        <source>成品NG时，开关安全门后直接跳过，并复检模腔</source>
        <translation>제품 NG 시 안전문 개폐 후 건너뛰고 금형 재검사</translation>
    </message>
    <message>
        <source>模腔NG时输出，并定时解除</source>
        <translation>금형 NG 시 출력하고 일정 시간 후 해제</translation>
    </message>
    <message>
        <source>先开安全门才能解除警报</source>
        <translation>안전문을 열어야 경보 해제</translation>
    </message>
    <message>
        <source>不检测此模信号解除</source>
        <translation>이 금형 검사 안 함 신호로 해제</translation>
    </message>
    <message>
        <source>安全门开/关</source>
        <translation>안전문 열림/닫힘</translation>
    </message>
</context>
<context>
    <name>IOStatusWidget</name>
    <message>
        <source>周期 %1 秒
</source>
        <translation>주기 %1 초
</translation>
    </message>
    <message>
        <source>生产计数无法保存！
计数继续在内存中进行，
请联系供应商。</source>
        <translation>생산 카운트를 저장할 수 없습니다!
계수는 메모리에서 계속됩니다.
공급업체에 문의하십시오.</translation>
    </message>
</context>
<context>
    <name>ImageDiskNotices</name>
    <message>
        <source>存图磁盘已经插入</source>
        <translation>이미지 저장 디스크가 삽입되었습니다</translation>
    </message>
    <message>
        <source>警告：存图磁盘已拔出或是
接触不良，请确认！</source>
        <translation>경고: 이미지 저장 디스크가 분리되었거나
접촉 불량입니다. 확인하십시오!</translation>
    </message>
    <message>
        <source>存图磁盘已拔出或是接触不良</source>
        <translation>이미지 저장 디스크가 분리되었거나 접촉 불량입니다</translation>
    </message>
</context>
<context>
    <name>IndexButton</name>
    <message>
        <source>抓拍</source>
        <translation>촬영</translation>
    </message>
    <message>
        <source>连续采集</source>
        <translation>연속 취득</translation>
    </message>
    <message>
        <source>外部触发</source>
        <translation>외부 트리거</translation>
    </message>
</context>
<context>
    <name>InternalParamWidget</name>
    <message>
        <source>缺陷检测：灵敏度</source>
        <translation>결함 검사: 감도</translation>
    </message>
    <message>
        <source>默认值</source>
        <translation>기본값</translation>
    </message>
    <message>
        <source>最小值</source>
        <translation>최소값</translation>
    </message>
    <message>
        <source>最大值</source>
        <translation>최대값</translation>
    </message>
    <message>
        <source>缺陷检测：报警面积</source>
        <translation>결함 검사: 경보 면적</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>灵敏度设置出错，请重新设置</source>
        <translation>감도 설정이 잘못되었습니다. 다시 설정하십시오</translation>
    </message>
    <message>
        <source>报警面积设置出错，请重新设置</source>
        <translation>경보 면적 설정이 잘못되었습니다. 다시 설정하십시오</translation>
    </message>
</context>
<context>
    <name>LoginSelectDlg</name>
    <message>
        <source>请验证人脸或输入密码登录</source>
        <translation>얼굴 인식 또는 비밀번호로 로그인하세요</translation>
    </message>
    <message>
        <source>人脸</source>
        <translation>얼굴</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>비밀번호</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>나가기</translation>
    </message>
</context>
<context>
    <name>MaintenanceActions</name>
    <message>
        <source>不是可识别的更新包（.tar.gz、.tar.xz、.rar、.zip）：
%1</source>
        <translation>인식할 수 없는 업데이트 패키지입니다(.tar.gz, .tar.xz, .rar, .zip):
%1</translation>
    </message>
    <message>
        <source>更新包复制失败，系统未重启，请检查U盘后重试！</source>
        <translation>업데이트 패키지 복사에 실패했습니다. 시스템은 재시작되지 않았습니다.
USB를 확인한 후 다시 시도하십시오!</translation>
    </message>
    <message>
        <source>更新包中的系统文件无效，未被采用：
%1</source>
        <translation>업데이트의 시스템 파일이 유효하지 않아 사용되지 않았습니다:
%1</translation>
    </message>
    <message>
        <source>出厂参数包缺失或复制失败，系统未重启！</source>
        <translation>공장 초기화 패키지가 없거나 복사에 실패했습니다.
시스템은 재시작되지 않았습니다!</translation>
    </message>
    <message>
        <source>系统时间设置失败，时间未修改！</source>
        <translation>시스템 시간 설정에 실패했습니다. 시간은 변경되지 않았습니다!</translation>
    </message>
</context>
<context>
    <name>ManufacturerDialog</name>
    <message>
        <source>厂家参数</source>
        <translation>제조사 설정</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>취소</translation>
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
    <name>ModifyAccountDlg</name>
    <message>
        <source>姓名</source>
        <translation>이름</translation>
    </message>
</context>
<context>
    <name>NetworkDialogStyle</name>
    <message>
        <source>取消</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>NetworkManager</name>
    <message>
        <source>网卡设置脚本无法启动</source>
        <translation>네트워크 카드 설정 스크립트를 시작할 수 없습니다</translation>
    </message>
    <message>
        <source>网卡设置脚本出错(退出码 %1)</source>
        <translation>네트워크 카드 설정 스크립트 오류(종료 코드 %1)</translation>
    </message>
    <message>
        <source>网卡设置脚本超时(%1 秒)已被终止，网卡信息未更新</source>
        <translation>네트워크 카드 설정 스크립트가 시간 초과(%1초)로 종료되었습니다. 네트워크 카드 정보는 갱신되지 않았습니다</translation>
    </message>
    <message>
        <source>无法找到网卡信息 请联系开发人员!!</source>
        <translation>네트워크 카드 정보를 찾을 수 없습니다. 개발자에게 문의하십시오!!</translation>
    </message>
    <message>
        <source>网卡文件写入失败: %1</source>
        <translation>네트워크 카드 파일 쓰기 실패: %1</translation>
    </message>
</context>
<context>
    <name>NetworkSettingDialog</name>
    <message>
        <source>正在保存网卡设置…</source>
        <translation>네트워크 카드 설정을 저장하는 중…</translation>
    </message>
</context>
<context>
    <name>Network_CardItem</name>
    <message>
        <source>优先启用</source>
        <translation>우선 사용</translation>
    </message>
</context>
<context>
    <name>Network_CardItem_SetDia</name>
    <message>
        <source>网卡设置</source>
        <translation>네트워크 카드 설정</translation>
    </message>
    <message>
        <source>wifi名称:</source>
        <translation>wifi 이름:</translation>
    </message>
    <message>
        <source>优先</source>
        <translation>우선</translation>
    </message>
    <message>
        <source>IP 地址无效: %1</source>
        <translation>잘못된 IP 주소: %1</translation>
    </message>
    <message>
        <source>子网掩码无效: %1</source>
        <translation>잘못된 서브넷 마스크: %1</translation>
    </message>
    <message>
        <source>默认网关无效: %1</source>
        <translation>잘못된 기본 게이트웨이: %1</translation>
    </message>
    <message>
        <source>DNS 无效: %1</source>
        <translation>잘못된 DNS: %1</translation>
    </message>
    <message>
        <source>wifi名称无效 (1 到 32 字节, 不含控制字符)</source>
        <translation>잘못된 wifi 이름(1~32바이트, 제어 문자 없음)</translation>
    </message>
    <message>
        <source>wifi密码无效 (最多 64 个字符, 不含控制字符)</source>
        <translation>잘못된 wifi 비밀번호(최대 64자, 제어 문자 없음)</translation>
    </message>
</context>
<context>
    <name>NewAccountDlg</name>
    <message>
        <source>账号</source>
        <translation>계정</translation>
    </message>
    <message>
        <source>请输入账号名称！</source>
        <translation>계정 이름을 입력하세요!</translation>
    </message>
    <message>
        <source>账号不能为空，请输入</source>
        <translation>계정을 입력하세요</translation>
    </message>
    <message>
        <source>该账号已经存在，请重新输入</source>
        <translation>이미 있는 계정입니다</translation>
    </message>
    <message>
        <source>账号名称含有不允许的字符或过长，
请重新输入</source>
        <translation>허용되지 않는 문자가 있거나
너무 깁니다</translation>
    </message>
    <message>
        <source>该名称不能用作账号，请重新输入</source>
        <translation>이 이름은 계정으로 사용할 수 없습니다. 다시 입력하십시오</translation>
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
    <name>ParamGroupActions</name>
    <message>
        <source>参数组名称不可用：不能以“.”开头，不能含“/”或控制字符，
且不能超过255字节，请重新输入！</source>
        <translation>이 매개변수 그룹 이름은 사용할 수 없습니다: "."로 시작하거나 "/" 또는 제어 문자를 포함하거나
255바이트를 넘을 수 없습니다. 다른 이름을 입력하십시오!</translation>
    </message>
    <message>
        <source>参数组备份失败，原有参数组保持不变！</source>
        <translation>매개변수 그룹 백업에 실패했습니다. 기존 그룹은 변경되지 않았습니다!</translation>
    </message>
    <message>
        <source>需要切换的工程不存在！</source>
        <translation>전환할 프로젝트가 존재하지 않습니다!</translation>
    </message>
    <message>
        <source>参数组还原不完整，设备将重启！</source>
        <translation>매개변수 그룹 복원이 불완전합니다. 장치가 재시작됩니다!</translation>
    </message>
    <message>
        <source>参数组删除失败！</source>
        <translation>매개변수 그룹 삭제에 실패했습니다!</translation>
    </message>
</context>
<context>
    <name>ParameterManager</name>
    <message>
        <source>出厂参数文件无法恢复，系统不会重启！
请联系供应商！</source>
        <translation>공장 파라미터 파일을 복원할 수 없어 시스템이 재시작되지 않습니다!
공급업체에 문의하십시오!</translation>
    </message>
</context>
<context>
    <name>PermissionSettingDlg</name>
    <message>
        <source>权限设置--%1</source>
        <translation>권한 설정--%1</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>PlatformLinkPage</name>
    <message>
        <source>无法启动ping程序</source>
        <translation>ping 프로그램을 시작할 수 없습니다</translation>
    </message>
    <message>
        <source>是否开启API接口功能</source>
        <translation>API 인터페이스 기능을 사용하시겠습니까</translation>
    </message>
    <message>
        <source>联网设置保存失败：%1</source>
        <translation>네트워크 연결 설정을 저장하지 못했습니다: %1</translation>
    </message>
    <message>
        <source>无效的目标：请输入IPv4地址或主机名（字母、数字、“.”和“-”，不以“-”开头）</source>
        <translation>잘못된 대상: IPv4 주소 또는 호스트 이름(영문자, 숫자, ".", "-", "-"로 시작하지 않음)을 입력하십시오</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>未登录</source>
        <translation>로그인 안 됨</translation>
    </message>
    <message>
        <source>系统未检测到相机，请检查连线及相机！
是否确认进入系统？</source>
        <translation>카메라가 감지되지 않았습니다. 배선과 카메라를 확인하십시오!
시스템에 진입하시겠습니까?</translation>
    </message>
    <message>
        <source>系统检测相机数量增加，
是否重新启动确认变更？</source>
        <translation>카메라 수가 늘어난 것을 감지했습니다.
다시 시작하여 변경을 확정하시겠습니까?</translation>
    </message>
    <message>
        <source>系统检测到相机数量减少，请排查原因！
是否确认进入系统？</source>
        <translation>카메라 수가 줄어든 것을 감지했습니다. 원인을 확인하십시오!
시스템에 진입하시겠습니까?</translation>
    </message>
    <message>
        <source>系统检测到当前相机已被更换，
是否重新启动进行加载？</source>
        <translation>카메라가 교체된 것을 감지했습니다.
다시 시작하여 로드하시겠습니까?</translation>
    </message>
    <message>
        <source>输入%1</source>
        <translation>입력%1</translation>
    </message>
    <message>
        <source>输出%1</source>
        <translation>출력%1</translation>
    </message>
    <message>
        <source>闭合</source>
        <translation>닫힘</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>열림</translation>
    </message>
    <message>
        <source>%1由%2转为%3，%2的持续时间为%4秒</source>
        <translation>%1: %2에서 %3(으)로 바뀜, %2 지속 시간 %4초</translation>
    </message>
    <message>
        <source>模块权限</source>
        <translation>모듈 권한</translation>
    </message>
    <message>
        <source>输入输出</source>
        <translation>입출력</translation>
    </message>
    <message>
        <source>高级参数</source>
        <translation>고급 매개변수</translation>
    </message>
    <message>
        <source>新建账户</source>
        <translation>계정 생성</translation>
    </message>
    <message>
        <source>网络参数</source>
        <translation>네트워크</translation>
    </message>
    <message>
        <source>操作权限</source>
        <translation>작업 권한</translation>
    </message>
    <message>
        <source>添加为模板</source>
        <translation>템플릿으로 추가</translation>
    </message>
    <message>
        <source>不检测此模</source>
        <translation>이번 사이클 미검사</translation>
    </message>
    <message>
        <source>重新取样</source>
        <translation>재샘플링</translation>
    </message>
    <message>
        <source>停止检测</source>
        <translation>검사 정지</translation>
    </message>
    <message>
        <source>删除模板</source>
        <translation>템플릿 삭제</translation>
    </message>
    <message>
        <source>设置权限</source>
        <translation>설정 권한</translation>
    </message>
    <message>
        <source>系统参数</source>
        <translation>시스템 매개변수</translation>
    </message>
    <message>
        <source>区域设置</source>
        <translation>영역 설정</translation>
    </message>
    <message>
        <source>厂家权限</source>
        <translation>제조사 권한</translation>
    </message>
    <message>
        <source>特殊功能</source>
        <translation>특수 기능</translation>
    </message>
</context>
<context>
    <name>RecordViewer</name>
    <message>
        <source>用户名</source>
        <translation>사용자 이름</translation>
    </message>
</context>
<context>
    <name>ResStatisticsDatabase</name>
    <message>
        <source>生产统计文件已损坏，已另存备份，
今日统计重新开始。</source>
        <translation>생산 통계 파일이 손상되어
따로 보관했습니다.
오늘 통계를 다시 시작합니다.</translation>
    </message>
</context>
<context>
    <name>ResStatisticsParam</name>
    <message>
        <source>生产统计文件无法保存！
统计继续在内存中进行，
请联系供应商。</source>
        <translation>생산 통계 파일을 저장할 수 없습니다!
집계는 메모리에서 계속됩니다.
공급업체에 문의하십시오.</translation>
    </message>
</context>
<context>
    <name>RiDoWizard</name>
    <message>
        <source>加载界面中...</source>
        <translation>화면 불러오는 중...</translation>
    </message>
    <message>
        <source>加载记录...</source>
        <translation>기록 불러오는 중...</translation>
    </message>
    <message>
        <source>配置通讯</source>
        <translation>통신 설정 중</translation>
    </message>
    <message>
        <source>相机打开失败，请检查连线！</source>
        <translation>카메라를 열 수 없습니다. 배선을 확인하십시오!</translation>
    </message>
    <message>
        <source>模式: </source>
        <translation>모드: </translation>
    </message>
    <message>
        <source>全部文件</source>
        <translation>모든 파일</translation>
    </message>
    <message>
        <source>测试图</source>
        <translation>테스트 이미지</translation>
    </message>
    <message>
        <source>模板图</source>
        <translation>템플릿 이미지</translation>
    </message>
    <message>
        <source>OK警报图</source>
        <translation>OK 경보 이미지</translation>
    </message>
    <message>
        <source>NG警报图</source>
        <translation>NG 경보 이미지</translation>
    </message>
    <message>
        <source>操作记录</source>
        <translation>작업 기록</translation>
    </message>
    <message>
        <source>数据导出中</source>
        <translation>데이터 내보내는 중</translation>
    </message>
    <message>
        <source>生产统计导出中%1%</source>
        <translation>생산 통계 내보내는 중 %1%</translation>
    </message>
    <message>
        <source>存图磁盘已经插入</source>
        <translation>이미지 저장 디스크가 연결되었습니다</translation>
    </message>
    <message>
        <source>警告：存图磁盘已拔出或是
接触不良，请确认！</source>
        <translation>경고: 이미지 저장 디스크가 분리되었거나
접촉 불량입니다. 확인하십시오!</translation>
    </message>
    <message>
        <source>存图磁盘已拔出或是接触不良</source>
        <translation>이미지 저장 디스크 분리 또는 접촉 불량</translation>
    </message>
    <message>
        <source>成功登录</source>
        <translation> 로그인했습니다</translation>
    </message>
    <message>
        <source>成功登出</source>
        <translation> 로그아웃했습니다</translation>
    </message>
</context>
<context>
    <name>SaveImageSettingDailog</name>
    <message>
        <source>储存天数</source>
        <translation>보관 일수</translation>
    </message>
    <message>
        <source>启用磁盘存储图片记录</source>
        <translation>디스크에 이미지 기록 저장 사용</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>Shutdown</name>
    <message>
        <source>重启正在等待存储设备：
存储设备恢复写入后将再次尝试重启。</source>
        <translation>다시 시작이 저장 장치를 기다리고 있습니다:
장치가 다시 쓰기를 받으면
다시 시작을 다시 시도합니다.</translation>
    </message>
    <message>
        <source>关机正在等待存储设备：
存储设备恢复写入后将再次尝试关机。</source>
        <translation>전원 끄기가 저장 장치를 기다리고 있습니다:
장치가 다시 쓰기를 받으면
전원 끄기를 다시 시도합니다.</translation>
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
<context>
    <name>SpecialFeaturesDialog</name>
    <message>
        <source>外触发并报警停机时，切换为实时图像</source>
        <translation>외부 트리거 경보 정지 시 실시간 영상으로 전환</translation>
    </message>
    <message>
        <source>连续复制区域</source>
        <translation>영역 연속 복사</translation>
    </message>
    <message>
        <source>多边形起始点不连接</source>
        <translation>다각형 시작점을 연결하지 않음</translation>
    </message>
    <message>
        <source>不显示NG数</source>
        <translation>NG 수 숨기기</translation>
    </message>
    <message>
        <source>显示采集模式切换按钮</source>
        <translation>촬영 모드 전환 버튼 표시</translation>
    </message>
    <message>
        <source>显示忽略报警点</source>
        <translation>경보 지점 무시 표시</translation>
    </message>
    <message>
        <source>相机单独取样</source>
        <translation>카메라별 개별 샘플링</translation>
    </message>
    <message>
        <source>全部保存为测试图片</source>
        <translation>모두 테스트 이미지로 저장</translation>
    </message>
    <message>
        <source>相机掉线优化</source>
        <translation>카메라 연결 끊김 최적화</translation>
    </message>
    <message>
        <source>不启用不检测此模</source>
        <translation>"이 금형 검사 안 함" 사용 안 함</translation>
    </message>
    <message>
        <source>不启用加为模板</source>
        <translation>"템플릿으로 추가" 사용 안 함</translation>
    </message>
    <message>
        <source>不启用实时↔模板</source>
        <translation>실시간↔템플릿 사용 안 함</translation>
    </message>
</context>
<context>
    <name>SplashFrame</name>
    <message>
        <source>程序加载中..</source>
        <translation>프로그램 로드 중..</translation>
    </message>
</context>
<context>
    <name>StatisticsWidget</name>
    <message>
        <source>到</source>
        <translation>~</translation>
    </message>
    <message>
        <source>早班: 从</source>
        <translation>주간: 시작</translation>
    </message>
    <message>
        <source>晚班: 从</source>
        <translation>야간: 시작</translation>
    </message>
    <message>
        <source>开始生产统计数据导出
导出进度可在主界面右下角查看</source>
        <translation>생산 통계 내보내기를 시작했습니다.
진행 상황은 메인 화면 오른쪽 아래에 표시됩니다.</translation>
    </message>
    <message>
        <source>生产统计数据导出失败，请检查U盘后重试！</source>
        <translation>생산 통계 내보내기에 실패했습니다. USB 디스크를 확인한 후 다시 시도하십시오!</translation>
    </message>
</context>
<context>
    <name>StatisticsWiring</name>
    <message>
        <source>生产统计导出中%1%</source>
        <translation>생산 통계 내보내는 중 %1%</translation>
    </message>
</context>
<context>
    <name>ValueParamDlg</name>
    <message>
        <source>参数设置</source>
        <translation>매개변수 설정</translation>
    </message>
    <message>
        <source>自动登出</source>
        <translation>자동 로그아웃</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>초</translation>
    </message>
</context>
<context>
    <name>VersionDownloadDialog</name>
    <message>
        <source>下载失败</source>
        <translation>다운로드 실패</translation>
    </message>
    <message>
        <source>下载失败
版本包无法写入磁盘</source>
        <translation>다운로드 실패
버전 패키지를 디스크에 쓸 수 없습니다</translation>
    </message>
    <message>
        <source>下载失败
安装目录备份失败</source>
        <translation>다운로드 실패
설치 폴더를 백업하지 못했습니다</translation>
    </message>
    <message>
        <source>下载失败
服务器应答%1，不是版本包</source>
        <translation>다운로드 실패
서버 응답이 %1(으)로, 버전 패키지가 아닙니다</translation>
    </message>
    <message>
        <source>下载失败
版本包超过%1 MB上限</source>
        <translation>다운로드 실패
버전 패키지가 상한 %1 MB를 초과합니다</translation>
    </message>
    <message>
        <source>下载失败
磁盘空间不足</source>
        <translation>다운로드 실패
디스크 공간이 부족합니다</translation>
    </message>
    <message>
        <source>下载失败
文件不是%1格式的版本包</source>
        <translation>다운로드 실패
파일이 %1 형식의 버전 패키지가 아닙니다</translation>
    </message>
    <message>
        <source>下载失败
文件不完整</source>
        <translation>다운로드 실패
파일이 불완전합니다</translation>
    </message>
    <message>
        <source>下载失败
文件大小与列表不符</source>
        <translation>다운로드 실패
파일 크기가 목록과 일치하지 않습니다</translation>
    </message>
    <message>
        <source>下载失败
网络中断或超时</source>
        <translation>다운로드 실패
네트워크가 끊겼거나 시간이 초과되었습니다</translation>
    </message>
    <message>
        <source>下载失败
备份无法保存</source>
        <translation>다운로드 실패
백업을 저장할 수 없습니다</translation>
    </message>
    <message>
        <source>下载失败
服务器未给出文件大小，无法确认文件完整</source>
        <translation>다운로드 실패
서버가 파일 크기를 알려 주지 않아 파일이 완전한지 확인할 수 없습니다</translation>
    </message>
    <message>
        <source>已停止下载
旧版本包和备份未改动</source>
        <translation>다운로드를 중지했습니다
이전 패키지와 백업은 변경되지 않았습니다</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>종료</translation>
    </message>
    <message>
        <source>上一页</source>
        <translation>이전 페이지</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>다음 페이지</translation>
    </message>
    <message>
        <source>是否开始下载该版本?</source>
        <translation>이 버전의 다운로드를 시작하시겠습니까?</translation>
    </message>
    <message>
        <source>下载中...</source>
        <translation>다운로드 중...</translation>
    </message>
    <message>
        <source>下载成功
重启后自动更新</source>
        <translation>다운로드 성공
다시 시작하면 자동으로 업데이트됩니다</translation>
    </message>
    <message>
        <source>版本库</source>
        <translation>버전 라이브러리</translation>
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
    <name>WizardParaWidget</name>
    <message>
        <source>选择投影数据文件目录</source>
        <translation>업데이트 패키지 선택</translation>
    </message>
    <message>
        <source>  取代</source>
        <translation>  대체</translation>
    </message>
    <message>
        <source>  同步</source>
        <translation>  동기</translation>
    </message>
    <message>
        <source>2D降噪</source>
        <translation>2D 노이즈 감소</translation>
    </message>
    <message>
        <source>3D降噪</source>
        <translation>3D 노이즈</translation>
    </message>
    <message>
        <source>AI缺陷算法</source>
        <translation>AI 결함 알고리즘</translation>
    </message>
    <message>
        <source>IO记录</source>
        <translation>IO 기록</translation>
    </message>
    <message>
        <source>NG时警报声音不输出</source>
        <translation>NG 시 경보음 없음</translation>
    </message>
    <message>
        <source>一键添加所有相机模板</source>
        <translation>모든 카메라 템플릿 일괄 추가</translation>
    </message>
    <message>
        <source>停止检测切断输出4</source>
        <translation>검출 정지 시 출력4 차단</translation>
    </message>
    <message>
        <source>停止检测时禁止顶针</source>
        <translation>검출 정지 시 이젝터 금지</translation>
    </message>
    <message>
        <source>厂家参数</source>
        <translation>제조사 설정</translation>
    </message>
    <message>
        <source>参数保存失败！
修改只在本次运行有效，重启后丢失。</source>
        <translation>파라미터를 저장할 수 없습니다!
변경은 이번 실행에만 유효하며 재시작하면 사라집니다.</translation>
    </message>
    <message>
        <source>可修改特殊参数</source>
        <translation>특수 파라미터 수정 가능</translation>
    </message>
    <message>
        <source>合模时切断顶针输出</source>
        <translation>형체결 시 이젝터 출력 차단</translation>
    </message>
    <message>
        <source>四边形替代矩形</source>
        <translation>사각형 대신 사변형</translation>
    </message>
    <message>
        <source>图像放大缩小</source>
        <translation>이미지 확대 축소</translation>
    </message>
    <message>
        <source>复检延时</source>
        <translation>재검사 지연</translation>
    </message>
    <message>
        <source>存图设置</source>
        <translation>이미지 저장 설정</translation>
    </message>
    <message>
        <source>安全门触发模腔检测</source>
        <translation>안전문이 금형 검사 시작</translation>
    </message>
    <message>
        <source>对比度</source>
        <translation>대비</translation>
    </message>
    <message>
        <source>干扰屏蔽</source>
        <translation>노이즈 차단</translation>
    </message>
    <message>
        <source>忽略面积</source>
        <translation>무시 면적</translation>
    </message>
    <message>
        <source>成品检测NG时不输出顶针，报警不停机</source>
        <translation>제품 NG 시 이젝터 없음, 정지 없이 경보</translation>
    </message>
    <message>
        <source>成品模板为NG图</source>
        <translation>제품 템플릿은 NG 이미지</translation>
    </message>
    <message>
        <source>成品模腔OK和NG时各输出脉冲</source>
        <translation>제품·금형 OK/NG 시 펄스 출력</translation>
    </message>
    <message>
        <source>检测信号分离</source>
        <translation>검출 신호 분리</translation>
    </message>
    <message>
        <source>模腔模板为NG图</source>
        <translation>금형 템플릿은 NG 이미지</translation>
    </message>
    <message>
        <source>此设备不支持AI算法功能，
如有需求，请联系公司进行升级！</source>
        <translation>이 장치는 AI 알고리즘을 지원하지 않습니다.
필요하면 업그레이드를 문의하십시오!</translation>
    </message>
    <message>
        <source>温度检测算法</source>
        <translation>온도 검출 알고리즘</translation>
    </message>
    <message>
        <source>温度范围</source>
        <translation>온도 범위</translation>
    </message>
    <message>
        <source>白平衡</source>
        <translation>화이트 밸런스</translation>
    </message>
    <message>
        <source>结果统计</source>
        <translation>결과 통계</translation>
    </message>
    <message>
        <source>缺陷检测边缘忽略</source>
        <translation>결함 검출 시 가장자리 무시</translation>
    </message>
    <message>
        <source>缺陷算法默认值</source>
        <translation>결함 기본값</translation>
    </message>
    <message>
        <source>记录内容</source>
        <translation>기록 내용</translation>
    </message>
    <message>
        <source>距离</source>
        <translation>거리</translation>
    </message>
    <message>
        <source>输入信号复位重检</source>
        <translation>입력 리셋 시 재검사</translation>
    </message>
    <message>
        <source>运行记录</source>
        <translation>운전 기록</translation>
    </message>
    <message>
        <source>连续画区域</source>
        <translation>영역 연속 그리기</translation>
    </message>
    <message>
        <source>连续采集定时检测</source>
        <translation>연속 취득 시 정시 검출</translation>
    </message>
    <message>
        <source>重检延时</source>
        <translation>재검사 지연</translation>
    </message>
    <message>
        <source>锐化</source>
        <translation>선명도</translation>
    </message>
    <message>
        <source>颜色斑点算法</source>
        <translation>색 반점 알고리즘</translation>
    </message>
    <message>
        <source>饱和度</source>
        <translation>채도</translation>
    </message>
    <message>
        <source>网络异常无法访问</source>
        <translation>네트워크 이상으로 접속할 수 없습니다</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>相机等待完毕...</source>
        <translation>카메라 대기 완료...</translation>
    </message>
    <message>
        <source>加载应用程序...</source>
        <translation>애플리케이션 로드...</translation>
    </message>
    <message>
        <source>配置网卡中...</source>
        <translation>네트워크 카드 설정 중...</translation>
    </message>
    <message>
        <source>等待相机开启...</source>
        <translation>카메라 시작 대기 중...</translation>
    </message>
</context>
</TS>
